#pragma once
// A material: which shader draws a renderer or a UI graphic, and with which values. This is the
// handle the UI holds; drawing state (shader, keywords, properties) is added by the renderer.
// Thread: main.

#include <string>

#include "engine/core/Object.h"

namespace kestrel {

class Material : public Object {
public:
    Material() : Object("Material") {}
    explicit Material(std::string name) : Object(std::move(name)) {}
};

}  // namespace kestrel
