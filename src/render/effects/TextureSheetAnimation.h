#pragma once
// A flip-book on a texture sheet of tileX × tileY frames: the renderer's own materials show frame
// floor(seconds since the scene loaded × framesPerSecond) mod (tileX × tileY), left to right and then
// row by row upwards in texture space ("_MainTex_ST"). Thread: main.

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"

namespace kestrel {
class Material;
}

namespace ardenvale {

class TextureSheetAnimation : public kestrel::Behaviour {
public:
    TextureSheetAnimation() { SetName("TextureSheetAnimation"); }
    std::string TypeName() const override { return "TextureSheetAnimation"; }

    int tileX = 1, tileY = 1;
    float framesPerSecond = 1;

    void Start() override;
    void Update() override;
    void OnDestroy() override { materials_.clear(); }
    /// Fields: "tileX", "tileY" (at least 1), "framesPerSecond".
    void Serialize(kestrel::Serializer& s) override;

private:
    std::vector<std::shared_ptr<kestrel::Material>> materials_;
};

}  // namespace ardenvale
