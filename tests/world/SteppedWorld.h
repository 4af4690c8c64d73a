#pragma once
// The packed sample world on the recording device with one physics step a frame, for the tests of
// what moves in it (the ragdoll, the props). Each test loads the scene itself.

#include <gtest/gtest.h>

#include "PackagedScenes.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/RenderFixture.h"
#include "support/SampleWorld.h"
#include "support/TempDir.h"

namespace world_test {

constexpr double kStep = 0.02;  // one physics step a frame

class SteppedWorldTest : public render_test::NullTest {
protected:
    void SetUp() override {
        render_test::NullTest::SetUp();
        kestrel::Time::fixedDeltaTime = static_cast<float>(kStep);
        kestrel::Physics::SetGravity({0, -9.81f, 0});
        ASSERT_NO_THROW(testing_support::OpenSampleWorld(streaming_.str(), persistent_.str()));
    }
    void TearDown() override {
        ardenvale::ClosePackagedScenes();
        render_test::NullTest::TearDown();
    }

    testing_support::TempDir streaming_, persistent_;
};

}  // namespace world_test
