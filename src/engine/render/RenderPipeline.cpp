/*
 * Runs a frame as a fixed sequence over the overlay list and frame counter kept at file scope.
 * RenderFrame matches the screen's sample count to the quality setting, passes the new frame
 * number to Renderer and refreshes the scene values, all before cameras draw. Overlays follow, and
 * pooled temporaries are collected last, so those the overlays returned are counted too.
 */
#include "engine/render/RenderPipeline.h"

#include <algorithm>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Draw.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"

namespace kestrel {

namespace {
struct Overlay {
    int id;
    std::function<void()> fn;
};
std::vector<Overlay>& overlays() {
    static std::vector<Overlay> o;
    return o;
}
int nextOverlay = 1;
long frames = 0;
bool installed = false;
}  // namespace

void RenderPipeline::Install() {
    if (installed) return;
    installed = true;
    Engine::Get().AddHook(FramePhase::Render, [] { RenderFrame(); });
}

void RenderPipeline::RenderFrame() {
    if (!Graphics::hasDevice()) return;
    GpuDevice& dev = Graphics::device();
    if (dev.screenSamples() != ValidSamples(QualitySettings::antiAliasing))
        dev.SetScreenSamples(QualitySettings::antiAliasing);
    ++frames;
    Renderer::SetFrame(frames);
    detail::RefreshSceneValues();
    dev.SetTarget(0);
    dev.SetViewport({0, 0, dev.screenWidth(), dev.screenHeight()});
    dev.Clear(true, true, Color(0, 0, 0, 1), 1.0f);
    // A std::exception from the cameras is logged here, so overlays and pool collection still run.
    try {
        Camera::RenderAll();
    } catch (const std::exception& e) {
        Debug::LogError(std::string("RenderPipeline: camera rendering failed: ") + e.what());
    }
    // Cameras may leave another target bound; overlays expect the whole screen.
    dev.SetTarget(0);
    dev.SetViewport({0, 0, dev.screenWidth(), dev.screenHeight()});
    RenderTexture::active = nullptr;
    // Iterating a copy lets an overlay add or remove overlays while running; such changes show
    // from the next frame.
    auto copy = overlays();
    for (auto& o : copy) {
        try {
            o.fn();
        } catch (const std::exception& e) {
            Debug::LogError(std::string("RenderPipeline: overlay failed: ") + e.what());
        }
    }
    RenderTexture::CollectTemporaries();
}

int RenderPipeline::AddOverlay(std::function<void()> draw) {
    overlays().push_back({nextOverlay, std::move(draw)});
    return nextOverlay++;
}

void RenderPipeline::RemoveOverlay(int id) {
    auto& o = overlays();
    o.erase(std::remove_if(o.begin(), o.end(), [id](const Overlay& x) { return x.id == id; }), o.end());
}

long RenderPipeline::frameCount() {
    return frames;
}

}  // namespace kestrel
