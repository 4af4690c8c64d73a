#pragma once
// What the scripts can reach through the binding layer, as data: the exported types (by the Lua
// global a script names them with; nested names use dots), the delegate types script functions
// convert to, the value types that travel without boxing, and the members left out. The binding
// files export what these lists name; the binding tests walk them. Thread: any (constant data).

#include <string>
#include <vector>

namespace ardenvale {

class ScriptExportConfig {
public:
    /// A member that is not generated: its type, its name and, for one overload only, the
    /// parameter type names of that overload (empty: every overload).
    struct ExcludedMember {
        std::string type;
        std::string member;
        std::vector<std::string> parameters;
    };

    /// Types the scripts use directly, in export order.
    static const std::vector<std::string>& LuaCallCSharp();
    /// Delegate types a script function may be bound to.
    static const std::vector<std::string>& CSharpCallLua();
    /// Value types passed without boxing.
    static const std::vector<std::string>& GCOptimize();
    /// Members that no binding offers: the device runtime lacks them, or they exist only in the
    /// editor or in desktop players.
    static const std::vector<ExcludedMember>& BlackList();
};

}  // namespace ardenvale
