#pragma once
// Fixtures for the environment's tests: the rendering framework's fixture with water surfaces
// (flat boxes with a transparent material) and a pre-render probe that reads what a managed camera
// was asked for in the rendering that is about to draw.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/Transform.h"
#include "render/environment/RefractWater.h"
#include "render/environment/UIWater.h"
#include "render/environment/Water.h"
#include "render/pipeline/PipelineFixture.h"
#include "render/quality/ShaderQuality.h"
#include "render/quality/WaterQuality.h"

namespace environment_test {

/// What a camera's render manager held when the camera began drawing.
struct Requests {
    bool depth = false;
    int distort = 0;
};

template <class Base>
class EnvironmentTest : public pipeline_test::PipelineTest<Base> {
protected:
    void SetUp() override {
        pipeline_test::PipelineTest<Base>::SetUp();
        probe_ = kestrel::Camera::AddPreRender([this](kestrel::Camera& cam) {
            if (auto* m = ardenvale::RenderManager::Of(&cam))
                requests_[cam.GetInstanceID()] = {m->renderDepth(), m->distortRendererCount()};
        });
    }
    void TearDown() override {
        kestrel::Camera::RemoveCallback(probe_);
        ardenvale::WaterQuality::ResetForTests();
        ardenvale::ShaderQuality::ResetForTests();
        pipeline_test::PipelineTest<Base>::TearDown();
    }

    /// A flat box at `height` with a component T (Water, RefractWater, UIWater) set up by `edit`
    /// before it wakes, as a scene's fields are.
    template <class T>
    std::shared_ptr<T> Surface(const std::string& name, float height,
                               const std::function<void(T&)>& edit = {},
                               const std::string& shader = "Test/Transparent") {
        auto r = this->MakeObject(name, kestrel::Mesh::CreateCube(), shader, {0, height, 0});
        r->transform()->SetLocalScale({20, 0.02f, 20});
        auto go = r->gameObject();
        go->SetActive(false);
        auto c = go->template AddComponent<T>();
        if (edit) edit(*c);
        go->SetActive(true);
        return c;
    }

    /// A camera with a render manager at `position`, looking down by `pitch` degrees.
    std::shared_ptr<kestrel::Camera> Viewer(kestrel::Vector3 position, float pitch = 30,
                                            bool managed = true) {
        auto cam = managed ? this->ManagedCamera("Viewer", position) : this->MakeCamera(position);
        cam->transform()->SetEulerAngles({pitch, 0, 0});
        return cam;
    }

    Requests RequestsOf(const kestrel::Camera& cam) { return requests_[cam.GetInstanceID()]; }

    std::map<int, Requests> requests_;
    int probe_ = 0;
};

}  // namespace environment_test
