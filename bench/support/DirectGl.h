#pragma once
// The baselines' side of the render benchmarks: a shader pass of content/shaders compiled and
// linked straight through OpenGL, as the device would make it (same prelude, same defines), with
// no engine code between. Throws std::runtime_error with the driver's log when it does not build.

#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/render/GlDevice.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Shader.h"

namespace bench_support {

inline GLuint CompileStage(GLenum stage, const std::string& source) {
    GLuint s = glCreateShader(stage);
    const char* p = source.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        glDeleteShader(s);
        throw std::runtime_error(std::string("direct GL: a shader does not compile: ") + log);
    }
    return s;
}

/// Pass `pass` of `shader` with `defines` ("#define SKINNED 1\n", say) before the prelude.
inline GLuint DirectProgram(const kestrel::Shader& shader, int pass, const std::string& defines = {}) {
    const std::string body = shader.pass(pass).glsl;
    const std::string head = "#version 450 core\n";
    GLuint vs = CompileStage(GL_VERTEX_SHADER,
                             head + "#define VERTEX 1\n" + defines + kestrel::ShaderPrelude() + body);
    GLuint fs = CompileStage(GL_FRAGMENT_SHADER,
                             head + "#define FRAGMENT 1\n" + defines + kestrel::ShaderPrelude() + body);
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(program);
        throw std::runtime_error("direct GL: the program of \"" + shader.name() + "\" does not link");
    }
    return program;
}

/// A headless OpenGL device of `width` x `height` made current for the engine, with the shaders of
/// content/shaders loaded and the render pipeline installed: what both sides of a benchmark draw on.
inline std::shared_ptr<kestrel::GlDevice> OpenBenchDevice(int width, int height) {
    kestrel::GlDevice::Options o;
    o.width = width;
    o.height = height;
    auto device = std::make_shared<kestrel::GlDevice>(o);
    kestrel::Graphics::SetDevice(device);
    kestrel::Screen::SetResolution(width, height);
    kestrel::Shader::LoadDirectory(std::string(ARDENVALE_SOURCE_DIR) + "/content/shaders");
    kestrel::RenderPipeline::Install();
    return device;
}

/// Pixels of two frames of the same size that differ by more than `tolerance` in a colour channel.
inline size_t DifferingPixels(const std::vector<kestrel::Color32>& a, const std::vector<kestrel::Color32>& b,
                              int tolerance) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::abs(a[i].r - b[i].r) > tolerance || std::abs(a[i].g - b[i].g) > tolerance ||
            std::abs(a[i].b - b[i].b) > tolerance)
            ++n;
    return n;
}

}  // namespace bench_support
