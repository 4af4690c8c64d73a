#pragma once
// Fixtures for the UI render texture's tests: an interface canvas (an overlay by default, so that
// its world space is screen pixels), raw images and images placed on it by their screen rectangle,
// and a 3D camera carrying a UIRenderTexture.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiRendering.h"
#include "render/pipeline/ShaderCache.h"
#include "render/post/UIRenderTexture.h"

namespace uirt_test {

template <class Base>
class UiRenderTextureTest : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        kestrel::UiRendering::Install();
    }
    void TearDown() override {
        ardenvale::ShaderCache::Clear();
        Base::TearDown();
    }

    std::shared_ptr<kestrel::Canvas> MakeCanvas(
        kestrel::RenderMode mode = kestrel::RenderMode::ScreenSpaceOverlay,
        const std::shared_ptr<kestrel::Camera>& camera = nullptr) {
        auto go = kestrel::GameObject::CreateWith<kestrel::RectTransform>("Canvas");
        auto canvas = go->template AddComponent<kestrel::Canvas>();
        canvas->SetRenderMode(mode);
        canvas->SetWorldCamera(camera);
        kestrel::Canvas::ForceUpdateCanvases();
        return canvas;
    }

    /// A graphic of type T over [x0, x1] x [y0, y1] of the canvas (its units from the lower-left
    /// corner), at canvas depth z.
    template <class T>
    std::shared_ptr<T> Place(const std::shared_ptr<kestrel::Canvas>& canvas, const std::string& name,
                             float x0, float x1, float y0, float y1, float z = 0) {
        auto go = kestrel::GameObject::CreateWith<kestrel::RectTransform>(name);
        auto* rt = static_cast<kestrel::RectTransform*>(go->transform());
        rt->SetParent(canvas->transform(), false);
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetSizeDelta({x1 - x0, y1 - y0});
        rt->SetAnchoredPosition3D({(x0 + x1) / 2, (y0 + y1) / 2, z});
        return go->template AddComponent<T>();
    }

    /// A point-filtered texture of w x h texels, each coloured by `texel(x, y)`.
    template <class F>
    static std::shared_ptr<kestrel::Texture2D> MakeTexture(int w, int h, F texel) {
        auto t = std::make_shared<kestrel::Texture2D>(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                t->SetPixel32(x, y, texel(x, y));
        t->filterMode = kestrel::FilterMode::Point;
        t->Apply();
        return t;
    }

    /// A camera at `position` looking along +z with a UIRenderTexture.
    std::shared_ptr<ardenvale::UIRenderTexture> Viewer(kestrel::Vector3 position = {0, 0, -5}) {
        auto cam = this->MakeCamera(position, {0, 0, 0, 1});
        cam->gameObject()->SetName("Viewer");
        return cam->gameObject()->template AddComponent<ardenvale::UIRenderTexture>();
    }
};

}  // namespace uirt_test
