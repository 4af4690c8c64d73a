// Engine types the scripts use to drive the framework, exported area by area (one file each).

#include <memory>

#include "engine/core/Object.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

void ExportEngine(lua_State* L) {
    ExportEngineValues(L);
    ExportEngineObjects(L);
    ExportEngineServices(L);
    ExportEnginePhysics(L);
    ExportEngineNav(L);
    ExportEngineAnim(L);
    ExportEngineScene(L);
    ExportEngineRender(L);
    ExportEngineMisc(L);
    lua::ExportFunction(L, "IsNull", [](std::shared_ptr<kestrel::Object> o) { return kestrel::IsNull(o); });
}

}  // namespace ardenvale::bindings
