// Weapon trails in pixels on the headless GL device: the ribbon covers where the blade swept, is
// gone once ended, and fades through its material.

#include <gtest/gtest.h>

#include <memory>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/render/RenderFixture.h"
#include "render/effects/ProceduralSimple.h"
#include "render/effects/ProceduralSimpleNew.h"

using namespace kestrel;
using render_test::Near;
using render_test::ScreenPixel;

// An orthographic camera 2 units high each side of the centre (30 pixels a unit, 160 x 120), looking
// at a blade one unit long standing from y = -0.5 to 0.5 that sweeps x from -1 to 1 over half a
// second. The probes: the screen's centre (x = 0, swept) and x = ±0.9 (not swept by the last
// 0.3 s of the swing, or not yet).
class WeaponTrailPixelTest : public render_test::GlTest {
protected:
    void SetUp() override {
        render_test::GlTest::SetUp();
        auto cam = MakeCamera({0, 0, -5});
        cam->orthographic = true;
        cam->orthographicSize = 2;
        hero_ = GameObject::Create("Hero");
        hero_->transform()->SetPosition({0, -0.5f, 0});
        auto blade = GameObject::Create("Blade");
        blade->transform()->SetParent(hero_->transform(), false);
        tip_ = GameObject::Create("Tip");
        tip_->transform()->SetParent(blade->transform(), false);
        tip_->transform()->SetLocalPosition({0, 1, 0});
        hilt_ = GameObject::Create("Hilt");
        hilt_->transform()->SetParent(blade->transform(), false);
        auto clip = std::make_shared<AnimationClip>("swing");
        clip->length = 0.5f;
        clip->SetCurve("Blade", "Transform", "localPosition.x", AnimationCurve::Linear(0, -1, 0.5f, 1));
        anim_ = hero_->AddComponent<Animation>();
        anim_->playAutomatically = false;
        anim_->AddClip(clip);
    }
    void TearDown() override {
        hero_.reset();
        trail_.reset();
        render_test::GlTest::TearDown();
    }
    template <class T>
    std::shared_ptr<T> MakeTrail(const std::function<void(T&)>& setUp) {
        trail_ = GameObject::Create("Trail");
        trail_->SetActive(false);
        trail_->AddComponent<MeshFilter>();
        auto r = trail_->AddComponent<MeshRenderer>();
        auto shader = Shader::Find("Prismwork/FX/WeaponTrail");
        EXPECT_TRUE(shader);
        auto m = std::make_shared<Material>(shader);
        m->SetColor("_Color", {1, 0.5f, 0, 1});
        m->SetFloat("_Brightness", 1);
        r->SetSharedMaterial(m);
        auto t = trail_->AddComponent<T>();
        t->_time = 0.3f;
        setUp(*t);
        trail_->SetActive(true);
        t->SetHostInfo(hero_->transform(), anim_);
        anim_->Play("swing");
        t->StartTrail();
        return t;
    }
    static Color32 Centre() { return ScreenPixel(80, 60); }

    std::shared_ptr<GameObject> hero_, tip_, hilt_, trail_;
    std::shared_ptr<Animation> anim_;
};

TEST_F(WeaponTrailPixelTest, TheRibbonCoversTheSweptStretchAndIsGoneWhenEnded) {
    auto t = MakeTrail<ardenvale::ProceduralSimple>([&](ardenvale::ProceduralSimple& s) {
        s._shapePoints = {tip_, hilt_};
    });
    Frames(4, 0.1);  // recorded from 0.1 s to 0.4 s: x from -0.6 to 0.6
    const Color32 black{0, 0, 0, 255};
    EXPECT_TRUE(Near(Centre(), {255, 128, 0, 255}, 4)) << "added over black";
    EXPECT_TRUE(Near(ScreenPixel(80 + 27, 60), black)) << "ahead of the blade";
    EXPECT_TRUE(Near(ScreenPixel(80 - 27, 60), black)) << "older than the trail";
    EXPECT_TRUE(Near(ScreenPixel(80, 60 + 30), black)) << "below the hilt";
    EXPECT_TRUE(Near(ScreenPixel(80, 60 - 30), black)) << "above the tip";

    t->EndTrail();
    Frames(1, 0.05);
    EXPECT_TRUE(Near(Centre(), black));
}

TEST_F(WeaponTrailPixelTest, TheTwoPointTrailFadesThroughItsMaterial) {
    auto t = MakeTrail<ardenvale::ProceduralSimpleNew>([&](ardenvale::ProceduralSimpleNew& s) {
        s._outerPoint = tip_;
        s._innerPoint = hilt_;
        s._fadeoutDuration = 0.25f;
        s._spreadSpeed = 0;
    });
    Frames(4, 0.1);
    EXPECT_TRUE(Near(Centre(), {255, 128, 0, 255}, 4));
    t->EndTrail();
    Frames(1, 0.125);  // half way: alpha and brightness 0.5 -> a quarter of the colour
    EXPECT_TRUE(Near(Centre(), {64, 32, 0, 255}, 4));
    Frames(2, 0.125);
    EXPECT_TRUE(Near(Centre(), {0, 0, 0, 255}));
}
