#pragma once
// Marks an object as one the scripts follow: TableTrigger areas report it when one of its colliders
// enters or leaves them. `Tag` is the scripts' own label; `Table` holds the scripts' value for the
// object (a Lua table, kept as the binding layer wraps it; empty when none). Both are dropped when
// the object is destroyed. Template field: "Tag". Thread: main.

#include <any>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"

namespace ardenvale {

class TablePhysical;

/// The delegate through which trigger areas report a followed object.
using EventPhysical = std::function<void(const std::shared_ptr<TablePhysical>& t)>;

class TablePhysical : public kestrel::Behaviour {
public:
    std::string Tag;
    std::any Table;

    std::string TypeName() const override { return "TablePhysical"; }
    void Serialize(kestrel::Serializer& s) override;

protected:
    void OnDestroy() override;
};

}  // namespace ardenvale
