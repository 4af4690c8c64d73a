#pragma once
// Fixtures for the post-processing tests: the render fixture (content shaders loaded, a device
// current) with the quality levels reset after each test, and cameras carrying a PostEffect.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/RenderFixture.h"
#include "render/pipeline/ShaderCache.h"
#include "render/post/PostEffect.h"
#include "render/post/ZqPostEffectProxy.h"
#include "render/quality/GraphicsDetails.h"
#include "render/quality/GraphicsSetup.h"
#include "render/quality/PostEffectsQuality.h"

namespace post_test {

template <class Base>
class PostTest : public Base {
protected:
    void TearDown() override {
        ardenvale::GraphicsDetails::ResetForTests();
        ardenvale::GraphicsSetup::ResetForTests();
        ardenvale::PostEffectsQuality::ResetForTests();
        ardenvale::ShaderCache::Clear();
        kestrel::SystemInfo::deviceModel = "Desktop";
        Base::TearDown();
    }

    /// A camera whose PostEffect is set up by `configure` before it wakes (as from scene data).
    template <class F>
    std::shared_ptr<ardenvale::PostEffect> PostCamera(F&& configure,
                                                      kestrel::Color background = {0, 0, 0, 1}) {
        auto cam = this->MakeCamera({0, 0, -5}, background);
        auto go = cam->gameObject();
        go->SetActive(false);
        auto pe = go->template AddComponent<ardenvale::PostEffect>();
        configure(*pe);
        go->SetActive(true);
        return pe;
    }
    std::shared_ptr<ardenvale::PostEffect> PostCamera() {
        return PostCamera([](ardenvale::PostEffect&) {});
    }
};

}  // namespace post_test
