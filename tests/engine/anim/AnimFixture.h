#pragma once
// A small rig for playback tests: "Hero" with the chain Hips → Spine below it, and clips over it.

#include <cmath>
#include <memory>

#include "engine/anim/AnimationClip.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "support/EngineFixture.h"

namespace anim_test {

using namespace kestrel;

inline void ExpectNear(Vector3 got, Vector3 want, float eps = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

/// Same rotation (either sign of the quaternion).
inline void ExpectNear(Quaternion got, Quaternion want, float eps = 1e-4f) {
    EXPECT_NEAR(std::fabs(Quaternion::Dot(got, want)), 1.0f, eps) << got << " vs " << want;
}

inline TransformTrack Track(const std::string& path, TrackProperty p, std::vector<float> times,
                            std::vector<float> values) {
    TransformTrack t;
    t.path = path;
    t.property = p;
    t.times = std::move(times);
    t.values = std::move(values);
    return t;
}

/// Holds the hips at `x` for a 1-second clip, with the spine turned `degrees` about y.
inline std::shared_ptr<AnimationClip> Pose(const std::string& name, float x, float degrees, WrapMode wrap) {
    auto clip = std::make_shared<AnimationClip>(name);
    clip->AddTrack(Track("Hips", TrackProperty::Position, {0, 1}, {x, 0, 0, x, 0, 0}));
    Quaternion q = Quaternion::AngleAxis(degrees, Vector3::up());
    clip->AddTrack(Track("Hips/Spine", TrackProperty::Rotation, {0}, {q.x, q.y, q.z, q.w}));
    clip->wrapMode = wrap;
    return clip;
}

class Rig : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        hero = GameObject::Create("Hero");
        hips = GameObject::Create("Hips");
        hips->transform()->SetParent(hero->transform(), false);
        spine = GameObject::Create("Spine");
        spine->transform()->SetParent(hips->transform(), false);
        spine->transform()->SetLocalPosition({0, 1, 0});
    }
    /// Hips move from x 0 to 2 and the spine turns 0 → 90° about y over 1 s.
    std::shared_ptr<AnimationClip> Walk() {
        auto clip = std::make_shared<AnimationClip>("Walk");
        clip->AddTrack(Track("Hips", TrackProperty::Position, {0, 1}, {0, 0, 0, 2, 0, 0}));
        Quaternion q = Quaternion::AngleAxis(90, Vector3::up());
        clip->AddTrack(
            Track("Hips/Spine", TrackProperty::Rotation, {0, 1}, {0, 0, 0, 1, q.x, q.y, q.z, q.w}));
        return clip;
    }
    Transform* Hips() { return hips->transform(); }
    Transform* Spine() { return spine->transform(); }

    std::shared_ptr<GameObject> hero, hips, spine;
};

}  // namespace anim_test
