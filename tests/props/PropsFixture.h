#pragma once
// Props on a physics world stepped one fixed step a frame, without gravity unless a test asks.

#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "props/PropsComponents.h"
#include "render/pipeline/LayerUtil.h"
#include "support/EngineFixture.h"

namespace props_test {

constexpr double kStep = 0.02;

class PropsTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ardenvale::RegisterPropsComponents();
        kestrel::Time::fixedDeltaTime = static_cast<float>(kStep);
        kestrel::Physics::SetGravity({0, 0, 0});
    }
    void Step(int n = 1) { Frames(n, kStep); }

    /// A small dynamic ball of mass 1.
    std::shared_ptr<kestrel::GameObject> Ball(const std::string& name, kestrel::Vector3 at,
                                              int layer = ardenvale::LayerUtil::Destruction) {
        auto o = kestrel::GameObject::Create(name);
        o->SetLayer(layer);
        o->transform()->SetPosition(at);
        o->AddComponent<kestrel::SphereCollider>()->SetRadius(0.1f);
        o->AddComponent<kestrel::Rigidbody>();
        return o;
    }
};

}  // namespace props_test
