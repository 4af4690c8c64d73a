#pragma once
// Fixtures for the rendering framework's tests: the engine's render fixture (content shaders
// loaded, a device made current) with a few test shaders, managed cameras, casters and helpers that
// read the recorded draws back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/Mesh.h"
#include "engine/render/RenderFixture.h"
#include "render/pipeline/CustomRenderer.h"
#include "render/pipeline/RenderManager.h"
#include "render/pipeline/ShaderCache.h"
#include "render/quality/GraphicsDetails.h"

namespace pipeline_test {

/// A flat-colour shader with the given queue, declaring OPTIMIZE_ON so that its draws show the
/// keyword in their program name.
inline std::string FlatShader(const std::string& name, const std::string& queue,
                              const std::string& blend = "off") {
    return "shader \"" + name + "\"\ntag \"RenderType\" \"Opaque\"\ntag \"Queue\" \"" + queue +
           "\"\nproperty _Color color 1 1 1 1\nkeywords _ OPTIMIZE_ON\npass \"P\"\nblend " + blend +
           "\nglsl\n#ifdef VERTEX\nvoid main() { gl_Position = k_ObjectToClip(k_Position); }\n#endif\n"
           "#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 fragColor;\nvoid main() { fragColor = _Color; }\n"
           "#endif\nendglsl\n";
}

template <class Base>
class PipelineTest : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        for (auto [name, queue] : {std::pair{"Test/Opaque", "Geometry"}, {"Test/Transparent", "Transparent"}})
            kestrel::Shader::Register(kestrel::Shader::Parse(FlatShader(name, queue), name));
        kestrel::Shader::Register(
            kestrel::Shader::Parse(FlatShader("Test/Effect", "Transparent", "one one"), "Test/Effect"));
    }
    void TearDown() override {
        ardenvale::GraphicsDetails::ResetForTests();
        ardenvale::ShaderCache::Clear();
        Base::TearDown();
    }

    /// A camera with a render manager, at `position` looking along +z.
    std::shared_ptr<kestrel::Camera> ManagedCamera(const std::string& name,
                                                   kestrel::Vector3 position = {0, 0, -5}) {
        auto cam = this->MakeCamera(position);
        cam->gameObject()->SetName(name);
        cam->gameObject()->template AddComponent<ardenvale::RenderManager>();
        return cam;
    }

    /// A cube drawn with `shader` and a component T (CustomRenderer or a variant) with the flags.
    template <class T = ardenvale::CustomRenderer>
    std::shared_ptr<T> Piece(const std::string& name, kestrel::Vector3 position, bool renderDepth,
                             bool useDepthTexture, const std::string& shader = "Test/Opaque",
                             std::shared_ptr<kestrel::Mesh> mesh = kestrel::Mesh::CreateCube()) {
        auto r = this->MakeObject(name, std::move(mesh), shader, position);
        auto go = r->gameObject();
        go->SetActive(false);  // the flags are in place when it wakes, as from a template
        auto c = go->template AddComponent<T>();
        c->renderDepth = renderDepth;
        c->useDepthTexture = useDepthTexture;
        go->SetActive(true);
        return c;
    }
};

}  // namespace pipeline_test
