#pragma once
// Endless scrolling of a row of objects: every frame each transform moves MoveValue units a second
// along one axis (MoveByXYZ 1 = x, 2 = y, otherwise z) and wraps by the span MaxValue − MinValue when
// it passes the far end (MaxValue when moving up, MinValue when moving down). Thread: main.

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"

namespace ardenvale {

class ObjectPoolMove : public kestrel::Behaviour {
public:
    ObjectPoolMove() { SetName("ObjectPoolMove"); }
    std::string TypeName() const override { return "ObjectPoolMove"; }

    float MaxValue = 0, MinValue = 0, MoveValue = 0;
    int MoveByXYZ = 1;
    /// The scrolled objects (their transforms move).
    std::vector<std::shared_ptr<kestrel::GameObject>> Trans;

    void Start() override { _disparityValue = MaxValue - MinValue; }
    void Update() override;
    void OnDestroy() override { Trans.clear(); }
    /// Fields: "MaxValue", "MinValue", "MoveValue", "MoveByXYZ", "Trans" (object list).
    void Serialize(kestrel::Serializer& s) override;

private:
    float _disparityValue = 0;
};

}  // namespace ardenvale
