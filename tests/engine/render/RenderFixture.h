#pragma once
// Fixtures for rendering tests: a clean engine with the shaders of content/shaders loaded and a
// device made current — GlDevice (real pixels, headless: EGL on Mesa) or NullDevice (recorded
// calls). A machine without a usable EGL fails GlDevice tests in SetUp with the device's message.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/GlDevice.h"
#include "engine/render/Graphics.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/NullDevice.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

namespace render_test {

inline void LoadShaders() {
    int n = kestrel::Shader::LoadDirectory((testing_support::SourceDir() / "content" / "shaders").string());
    ASSERT_GE(n, 4) << "content/shaders did not load";
}

template <class Device>
class DeviceTest : public testing_support::EngineTest {
protected:
    /// Screen size of the device; fixtures override it.
    virtual std::pair<int, int> ScreenSize() const { return {160, 120}; }

    void SetUp() override {
        EngineTest::SetUp();
        auto [w, h] = ScreenSize();
        kestrel::Screen::SetResolution(w, h);
        if constexpr (std::is_same_v<Device, kestrel::GlDevice>) {
            kestrel::GlDevice::Options o;
            o.width = w;
            o.height = h;
            device_ = std::make_shared<kestrel::GlDevice>(o);  // throws (test fails) without EGL
        } else {
            device_ = std::make_shared<kestrel::NullDevice>(w, h);
        }
        kestrel::Graphics::SetDevice(device_);
        kestrel::RenderPipeline::Install();
        LoadShaders();
    }
    void TearDown() override {
        EngineTest::TearDown();
        kestrel::Shader::ClearRegistry();
        kestrel::Shader::ResetGlobals();
        kestrel::RenderSettings::Reset();
        kestrel::QualitySettings::anisotropicFiltering = kestrel::AnisotropicFiltering::Enable;
        kestrel::QualitySettings::antiAliasing = 0;
        kestrel::GL::Reset();
        kestrel::Graphics::SetDevice(nullptr);
    }

    Device& device() { return *device_; }

    /// A camera at `position` looking along +z, clearing to `background`.
    std::shared_ptr<kestrel::Camera> MakeCamera(kestrel::Vector3 position = {0, 0, -5},
                                                kestrel::Color background = {0, 0, 0, 1}) {
        auto go = kestrel::GameObject::Create("Camera");
        go->transform()->SetPosition(position);
        auto cam = go->AddComponent<kestrel::Camera>();
        cam->clearFlags = kestrel::CameraClearFlags::SolidColor;
        cam->backgroundColor = background;
        return cam;
    }

    /// A mesh renderer with its own material of `shader`.
    std::shared_ptr<kestrel::MeshRenderer> MakeObject(const std::string& name,
                                                      std::shared_ptr<kestrel::Mesh> mesh,
                                                      const std::string& shader,
                                                      kestrel::Vector3 position = {}) {
        auto go = kestrel::GameObject::Create(name);
        go->transform()->SetPosition(position);
        go->AddComponent<kestrel::MeshFilter>()->sharedMesh = std::move(mesh);
        auto r = go->AddComponent<kestrel::MeshRenderer>();
        auto s = kestrel::Shader::Find(shader);
        EXPECT_TRUE(s) << shader;
        r->SetSharedMaterial(std::make_shared<kestrel::Material>(s));
        return r;
    }

    std::shared_ptr<Device> device_;
};

using GlTest = DeviceTest<kestrel::GlDevice>;
using NullTest = DeviceTest<kestrel::NullDevice>;

/// Reads one screen pixel.
inline kestrel::Color32 ScreenPixel(int x, int y) {
    return kestrel::Graphics::device().ReadPixels(0, {x, y, 1, 1}).at(0);
}

/// Channels within `tolerance` of each other.
inline ::testing::AssertionResult Near(kestrel::Color32 a, kestrel::Color32 b, int tolerance = 3) {
    auto d = [](uint8_t x, uint8_t y) { return std::abs(int(x) - int(y)); };
    if (d(a.r, b.r) <= tolerance && d(a.g, b.g) <= tolerance && d(a.b, b.b) <= tolerance &&
        d(a.a, b.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << int(a.r) << ", " << int(a.g) << ", " << int(a.b) << ", " << int(a.a) << ") vs ("
           << int(b.r) << ", " << int(b.g) << ", " << int(b.b) << ", " << int(b.a) << ")";
}

}  // namespace render_test
