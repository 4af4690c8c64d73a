// Gameplay props: attack volumes (TableDestruction), trigger areas (TableTrigger) and the objects
// they report (TablePhysical), and the rag-doll's throw.
//
// A TablePhysical's Table is any Lua table of the scripts (or nil). A trigger area's EnterEvent and
// ExitEvent are Lua functions called with the TablePhysical; a Lua error raised in one is logged
// under the event's name and goes no further. Every member refuses a destroyed component, and bad
// sizes are Lua errors naming the member.

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/physics/Colliders.h"
#include "props/Ragdoll.h"
#include "props/TableDestruction.h"
#include "props/TablePhysical.h"
#include "props/TableTrigger.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "scripthost/bindings/detail/BindingSupport.h"

namespace ardenvale::bindings {

namespace {

using kestrel::Vector3;
using lua::ClassBuilder;
using lua::LuaRef;

/// The event's handler, logging a Lua error it raises as "<where>: <message>".
EventPhysical Handler(const char* where, std::function<void(std::shared_ptr<TablePhysical>)> fn) {
    if (!fn) return {};
    auto reporting = lua::detail::ReportingDelegate(where, std::move(fn));
    return [reporting](const std::shared_ptr<TablePhysical>& t) { reporting(t); };
}

void ExportTableDestruction(lua_State* L) {
    using T = TableDestruction;
    ClassBuilder<T>(L, "TableDestruction")
        .Base<kestrel::Behaviour>()
        .Method("Radius", Checked("TableDestruction.Radius", &T::Radius))
        .Method("Rect", Checked("TableDestruction.Rect", &T::Rect))
        .Method("Sector", Checked("TableDestruction.Sector", &T::Sector))
        .Method("Destroy", Checked("TableDestruction.Destroy", &T::Destroy));
}

void ExportTableTrigger(lua_State* L) {
    using T = TableTrigger;
    ClassBuilder<T>(L, "TableTrigger")
        .Base<kestrel::Behaviour>()
        .Property(
            "Radius",
            [](T& t) -> std::optional<float> {
                const auto& s = Live(t, "TableTrigger.Radius").sphere();
                return s ? std::optional<float>(s->radius()) : std::nullopt;
            },
            [](T& t, float r) { Live(t, "TableTrigger.Radius").SetRadius(r); })
        .Method("Rect", Checked("TableTrigger.Rect", &T::Rect))
        .Method("Destroy", Checked("TableTrigger.Destroy", &T::Destroy))
        .Property(
            "EnterEvent", [](T& t) { return Live(t, "TableTrigger.EnterEvent").EnterEvent; },
            [](T& t, std::function<void(std::shared_ptr<TablePhysical>)> fn) {
                Live(t, "TableTrigger.EnterEvent").EnterEvent =
                    Handler("TableTrigger.EnterEvent", std::move(fn));
            })
        .Property(
            "ExitEvent", [](T& t) { return Live(t, "TableTrigger.ExitEvent").ExitEvent; },
            [](T& t, std::function<void(std::shared_ptr<TablePhysical>)> fn) {
                Live(t, "TableTrigger.ExitEvent").ExitEvent =
                    Handler("TableTrigger.ExitEvent", std::move(fn));
            });
}

void ExportTablePhysical(lua_State* L) {
    using T = TablePhysical;
    ClassBuilder<T>(L, "TablePhysical")
        .Base<kestrel::Behaviour>()
        .Property(
            "Tag", [](T& t) { return Live(t, "TablePhysical.Tag").Tag; },
            [](T& t, const std::string& tag) { Live(t, "TablePhysical.Tag").Tag = tag; })
        .Property(
            "Table",
            [](T& t) {
                const auto* ref = std::any_cast<LuaRef>(&Live(t, "TablePhysical.Table").Table);
                return ref ? *ref : LuaRef();
            },
            [](T& t, LuaRef value) {
                Live(t, "TablePhysical.Table");
                if (value.empty()) {
                    t.Table.reset();
                    return;
                }
                if (value.type() != LUA_TTABLE)
                    throw std::invalid_argument("TablePhysical.Table: expected a table or nil");
                t.Table = std::move(value);
            });
}

void ExportRagdoll(lua_State* L) {
    using T = Ragdoll;
    ClassBuilder<T>(L, "Ragdoll")
        .Base<kestrel::Behaviour>()
        .Field("force", &T::force)
        .Field("up", &T::up)
        .Method("ApplyForce", Checked("Ragdoll.ApplyForce", &T::ApplyForce))
        .Method("EnablePhysics", Checked("Ragdoll.EnablePhysics", &T::EnablePhysics))
        .Method("Stop", Checked("Ragdoll.Stop", &T::Stop));
}

}  // namespace

void ExportProps(lua_State* L) {
    ExportTableDestruction(L);
    ExportTableTrigger(L);
    ExportTablePhysical(L);
    ExportRagdoll(L);
}

}  // namespace ardenvale::bindings
