/*
 * Carries C++ objects, functions and errors across the border to Lua. A class becomes a metatable,
 * kept in the registry under its ClassInfo address, plus a class table under a global path; an
 * object becomes a Box userdata with that metatable. OpenState has to run first, as it sets up the
 * shared core and the object cache that other functions look up. GuardedCall turns C++ exceptions
 * into Lua errors, and ProtectedCall turns Lua errors into ScriptError. A dying LuaRef only queues
 * its registry slot in the core; ReleasePending frees it later.
 */
#include "scripthost/bindings/LuaBind.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <typeinfo>
#include <unordered_map>

namespace ardenvale::lua {

namespace {

// Registry name of the table that maps a C++ address to its userdata. Its values are weak, so the
// cache alone keeps no userdata alive.
const char* const kCacheKey = "ardenvale.objects";

// A function-local static exists from its first use, even if that comes from another static's
// initialiser. The map is shared by all Lua states and has no lock, so registration must not
// overlap with lookups on another thread.
std::unordered_map<std::type_index, const ClassInfo*>& Dynamic() {
    static std::unordered_map<std::type_index, const ClassInfo*> map;
    return map;
}

/// Pushes the metatable of `cls` (nil when the class was never exported to this state).
int PushMetatable(lua_State* L, const ClassInfo* cls) {
    // Pushes one value even on a miss, so callers must pop the nil as well.
    return lua_rawgetp(L, LUA_REGISTRYINDEX, cls);
}

int BoxGc(lua_State* L) {
    // Lua frees the userdata's memory itself; only the destructor has to be run by hand, which
    // lets go of the box's share in the object.
    static_cast<Box*>(lua_touserdata(L, 1))->~Box();
    return 0;
}

int BoxEq(lua_State* L) {
    Box* a = detail::ToBox(L, 1);
    Box* b = detail::ToBox(L, 2);
    // Two boxes are equal when they point at the same address, whatever their classes. A userdata
    // that is not a Box gives false rather than an error.
    lua_pushboolean(L, a && b && a->ptr == b->ptr);
    return 1;
}

int BoxToString(lua_State* L) {
    Box* box = detail::ToBox(L, 1);
    if (!box) return luaL_error(L, "not an exported object");
    lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->ptr);
    return 1;
}

// upvalues: methods, getters
int InstanceIndex(lua_State* L) {
    // Methods win over getters of the same name. Both tables already contain the inherited
    // members, copied in by DefineClass, so no parent has to be searched.
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TNIL) return 1;  // nil: no such member
    // The getter is on top of the stack; it is called with the object as its one argument, and its
    // result becomes the value of the member.
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

// upvalues: setters
int InstanceNewIndex(lua_State* L) {
    // Only setters are looked up, so writing to a method or to a property that has just a getter
    // ends in the error below.
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TNIL) {
        Box* box = detail::ToBox(L, 1);
        return luaL_error(L, "%s has no settable member '%s'", box ? box->cls->name.c_str() : "object",
                          luaL_tolstring(L, 2, nullptr));
    }
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    return 0;
}

// upvalues: static getters, instance methods (Class.Method(obj, ...) works too)
int ClassIndex(lua_State* L) {
    // Lua comes here only for keys that the class table itself lacks. A static getter is called on
    // every read, so the value is current; a name found in neither table yields nil.
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TNIL) {
        lua_pop(L, 1);
        lua_pushvalue(L, 2);
        lua_rawget(L, lua_upvalueindex(2));
        return 1;
    }
    lua_call(L, 0, 1);
    return 1;
}

// upvalues: static setters, class name
int ClassNewIndex(lua_State* L) {
    // An unknown name raises an error instead of creating a new key, so a typing mistake in a
    // script does not pass unnoticed.
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TNIL)
        return luaL_error(L, "%s has no static member '%s'", lua_tostring(L, lua_upvalueindex(2)),
                          luaL_tolstring(L, 2, nullptr));
    lua_pushvalue(L, 3);
    lua_call(L, 1, 0);
    return 0;
}

// Class(...) constructs through Class.New(...).
int ClassCall(lua_State* L) {
    if (lua_getfield(L, 1, "New") == LUA_TNIL) return luaL_error(L, "this class has no constructor");
    // Puts the constructor in the place of the class, so Color(1, 0, 0) turns the stack from
    // Color, 1, 0, 0, New into New, 1, 0, 0 and three arguments remain for the call.
    lua_replace(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Copies the entries of one table whose keys the other lacks; existing entries stay, which is how
// a derived class keeps its own version of an inherited member.
void CopyMissing(lua_State* L, int from, int to) {
    // The pushes below would shift relative indices, so both are made absolute first.
    from = lua_absindex(L, from);
    to = lua_absindex(L, to);
    lua_pushnil(L);
    while (lua_next(L, from)) {
        // lua_rawget consumes the key it is given, while lua_next needs the original to go on, so
        // a copy is used.
        lua_pushvalue(L, -2);
        if (lua_rawget(L, to) == LUA_TNIL) {
            lua_pop(L, 1);
            lua_pushvalue(L, -2);
            lua_pushvalue(L, -2);
            lua_rawset(L, to);
        } else {
            lua_pop(L, 1);
        }
        // Drops the value and leaves the key on top for the next lua_next.
        lua_pop(L, 1);
    }
}

int CoreGc(lua_State* L) {
    auto* core = static_cast<std::shared_ptr<StateCore>*>(lua_touserdata(L, 1));
    {
        // The lock ends with this block, before the shared_ptr is destroyed: that may free the
        // core together with its mutex. Clearing L tells the LuaRefs that outlive the state to
        // leave it alone.
        std::lock_guard<std::mutex> lock((*core)->lock);
        (*core)->L = nullptr;
        (*core)->pendingRelease.clear();
    }
    core->~shared_ptr();
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ScriptError::ScriptError(const std::string& message, std::string traceback)
    : std::runtime_error(message), traceback_(std::move(traceback)) {}

// The extra space holds the address of the shared_ptr that OpenState placed in a userdata. Lua
// copies the main thread's extra space into each new coroutine, so the lookup works from those
// too. The caller gets its own share of the core.
std::shared_ptr<StateCore> StateCore::Of(lua_State* L) {
    auto* slot = static_cast<std::shared_ptr<StateCore>**>(lua_getextraspace(L));
    if (!*slot) throw std::logic_error("Lua state without the binding layer (OpenState was not called)");
    return **slot;
}

int Panic(lua_State* L) {
    // A Lua error outside any protected call: a fault of the caller. Throwing keeps the process
    // alive; the boundary that catches it logs it.
    const char* msg = lua_tostring(L, -1);
    throw ScriptError(std::string("unprotected Lua error: ") + (msg ? msg : "(no message)"), "");
}

// Meant for the main thread of a fresh state, before any coroutine exists, since a coroutine takes
// its copy of the extra space when it is created.
void OpenState(lua_State* L) {
    lua_atpanic(L, &Panic);
    auto* mem =
        static_cast<std::shared_ptr<StateCore>*>(lua_newuserdatauv(L, sizeof(std::shared_ptr<StateCore>), 0));
    // The shared_ptr is constructed before the metatable with __gc is set, so the finalizer cannot
    // meet raw memory. The registry entry then keeps the userdata alive until the state closes.
    new (mem) std::shared_ptr<StateCore>(std::make_shared<StateCore>());
    (*mem)->L = L;
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &CoreGc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, "ardenvale.core");
    *static_cast<std::shared_ptr<StateCore>**>(lua_getextraspace(L)) = mem;

    lua_createtable(L, 0, 0);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kCacheKey);
}

// Frees the registry slots of dead LuaRefs and returns their number. It must run where the Lua
// state may be used, which the destructors cannot assume.
size_t ReleasePending(lua_State* L) {
    auto core = StateCore::Of(L);
    // Spares the lock when nothing is queued. The acquire load pairs with the release store in
    // ~Holder.
    if (!core->anyPending.load(std::memory_order_acquire)) return 0;
    std::vector<int> refs;
    {
        std::lock_guard<std::mutex> lock(core->lock);
        // The list is taken over and the flag cleared under one lock, so a slot queued afterwards
        // sets the flag again and is found by the next call.
        refs.swap(core->pendingRelease);
        core->anyPending.store(false, std::memory_order_relaxed);
    }
    for (int ref : refs)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    return refs.size();
}

// nil or a missing argument gives an empty ref that uses no slot. Otherwise copies of the LuaRef
// share one Holder, and the slot is queued for release when the last copy goes.
LuaRef LuaRef::At(lua_State* L, int index) {
    LuaRef r;
    if (lua_isnoneornil(L, index)) return r;
    auto holder = std::make_shared<Holder>();
    holder->core = StateCore::Of(L);
    lua_pushvalue(L, index);
    // luaL_ref pops the copy pushed above, so the caller's stack is left as it was.
    holder->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    r.holder_ = std::move(holder);
    return r;
}

LuaRef::Holder::~Holder() {
    // Never touches the Lua state: this may run inside a finalizer or on the way out of a call.
    if (!core || ref == LUA_NOREF || ref == LUA_REFNIL) return;
    // CoreGc clears L under the same lock. Once L is null the registry has gone with the state,
    // and there is no slot left to release.
    std::lock_guard<std::mutex> lock(core->lock);
    if (!core->L) return;
    core->pendingRelease.push_back(ref);
    core->anyPending.store(true, std::memory_order_release);
}

// Pushes exactly one value on each path, so callers can count on the stack height; false means
// that the state has closed. L must belong to the state the ref was made in, because the slot
// number means nothing in another registry.
bool LuaRef::Push(lua_State* L) const {
    if (!holder_) {
        lua_pushnil(L);
        return true;
    }
    if (!holder_->core->L) {
        lua_pushnil(L);
        return false;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, holder_->ref);
    return true;
}

int LuaRef::type() const {
    lua_State* L = state();
    if (!L) return LUA_TNIL;
    Push(L);
    int t = lua_type(L, -1);
    lua_pop(L, 1);
    return t;
}

// Copies of one ref, or two empty refs, are equal without asking Lua. Others are compared raw, so
// a script's __eq has no say, and refs from different states are unequal.
bool LuaRef::operator==(const LuaRef& o) const {
    if (holder_ == o.holder_) return true;
    lua_State* L = state();
    if (!L || o.state() != L) return false;
    Push(L);
    o.Push(L);
    bool eq = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return eq;
}

int MessageHandler(lua_State* L) {
    // The error value becomes its text; the traceback goes beside it in the registry slot the
    // caller reads right after the call.
    const char* msg = nullptr;
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
        msg = lua_tostring(L, 1);
    } else if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
        msg = lua_tostring(L, -1);
    } else {
        msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    // Level 1 leaves this handler itself out of the traceback.
    luaL_traceback(L, L, nullptr, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, "ardenvale.traceback");
    // msg still points into a value on the stack, so it is valid here.
    lua_pushstring(L, msg);
    return 1;
}

// Expects the function and its arguments on top of the stack. On success the results take their
// place; on failure all of it is removed and ScriptError is thrown.
void ProtectedCall(lua_State* L, int nargs, int nresults) {
    // With 5 values on the stack and 2 arguments, the function is at 3; the handler is inserted
    // there and the function moves up to 4.
    int base = lua_gettop(L) - nargs;  // the function's index
    lua_pushcfunction(L, &MessageHandler);
    lua_insert(L, base);
    int status = lua_pcall(L, nargs, nresults, base);
    if (status == LUA_OK) {
        lua_remove(L, base);
        return;
    }
    std::string message;
    if (const char* s = lua_tostring(L, -1)) message = s;
    std::string traceback;
    if (status == LUA_ERRRUN || status == LUA_ERRERR) {
        lua_getfield(L, LUA_REGISTRYINDEX, "ardenvale.traceback");
        if (const char* t = lua_tostring(L, -1)) traceback = t;
        lua_pop(L, 1);
        // Emptied after reading, so that a later failure cannot show this traceback.
        lua_pushnil(L);
        lua_setfield(L, LUA_REGISTRYINDEX, "ardenvale.traceback");
    } else if (status == LUA_ERRMEM) {
        // Lua does not run the message handler when memory runs out, so there is no traceback to
        // read.
        message = "not enough memory";
    }
    // Both texts were copied into std::string above, because this drops the Lua values they came
    // from.
    lua_settop(L, base - 1);
    throw ScriptError(message, traceback);
}

void RunProtected(lua_State* L, const std::function<void(lua_State*)>& body) {
    int top = lua_gettop(L);
    lua_pushcfunction(L, [](lua_State* S) -> int {
        auto* fn = static_cast<const std::function<void(lua_State*)>*>(lua_touserdata(S, 1));
        lua_remove(S, 1);
        // An exception from the body must not travel through Lua's own frames, so the guard makes
        // it a Lua error, which ProtectedCall then throws again as ScriptError.
        return detail::Guard(S, [&] {
            (*fn)(S);
            return 0;
        });
    });
    // Passing the address is enough, since the call is over before body goes out of scope.
    lua_pushlightuserdata(L, const_cast<std::function<void(lua_State*)>*>(&body));
    ProtectedCall(L, 1, 0);
    lua_settop(L, top);
}

// Gives up the script's share in an object, but the box stays and keeps its pointer, now merely
// borrowed. If the share was the last one, the object is destroyed here. An address that is not in
// the cache changes nothing.
void Disown(lua_State* L, const void* ptr) {
    lua_getfield(L, LUA_REGISTRYINDEX, kCacheKey);
    if (lua_rawgetp(L, -1, ptr) == LUA_TUSERDATA)
        if (Box* box = detail::ToBox(L, -1)) box->hold.reset();
    lua_pop(L, 2);
}

namespace detail {

// Lists the actual types, for example "no overload takes these 2 arguments (number, string)".
int NoOverload(lua_State* L, int top) {
    std::string types;
    for (int i = 1; i <= top; ++i)
        types += (i > 1 ? ", " : "") + TypeNameAt(L, i);
    return luaL_error(L, "no overload takes these %d arguments (%s)", top, types.c_str());
}

int GuardedCall(lua_State* L, int (*run)(lua_State*, void*), void* body) {
    // Declared outside the try, so that lua_error is called after the handler has ended and the
    // exception object is gone.
    std::string message;
    try {
        return run(L, body);
    } catch (const ScriptError& e) {
        message = e.what();
    } catch (const std::exception& e) {
        message = e.what();
    }
    lua_pushlstring(L, message.data(), message.size());
    // lua_error does not return and may skip destructors, so the string gives back its memory
    // first.
    message = std::string();
    return lua_error(L);
}

// Returns the pointer adjusted to the target class and hands the box itself back through box.
// Since ArgError raises, the result is not null.
void* CheckBox(lua_State* L, int index, const ClassInfo* target, Box** box) {
    *box = ToBox(L, index);
    void* p = *box ? CastBox(*box, target) : nullptr;
    if (!p) ArgError(L, index, target->name);
    return p;
}

bool IsBoxOf(lua_State* L, int index, const ClassInfo* target) {
    Box* box = ToBox(L, index);
    return box && CastBox(box, target);
}

// An object that no shared_ptr owns gives an empty result, and a box made with it only borrows the
// object.
std::shared_ptr<void> OwnerOf(const kestrel::Object* obj) {
    return std::const_pointer_cast<kestrel::Object>(obj->weak_from_this().lock());
}

lua_Integer CheckInteger(lua_State* L, int index, bool checked, lua_Integer min, lua_Integer max) {
    int isInt = 0;
    // Accepts 3.0 as 3 and also the string "3", but not 3.5, which gets a message of its own
    // below. The range is tested only when checked is set.
    lua_Integer v = lua_tointegerx(L, index, &isInt);
    if (!isInt) {
        if (lua_type(L, index) == LUA_TNUMBER)
            luaL_argerror(L, index, "number has no integer representation");
        ArgError(L, index, "integer");
    }
    if (checked && (v < min || v > max)) luaL_argerror(L, index, "integer out of range");
    return v;
}

bool IsInteger(lua_State* L, int index) {
    int isInt = 0;
    lua_tointegerx(L, index, &isInt);
    // Stricter than CheckInteger: the string "3" converts, but its type is not number.
    return isInt != 0 && lua_type(L, index) == LUA_TNUMBER;
}

lua_Number CheckNumber(lua_State* L, int index) {
    // The type is tested first because lua_tonumber would also convert a string such as "1.5".
    if (lua_type(L, index) != LUA_TNUMBER) ArgError(L, index, "number");
    return lua_tonumber(L, index);
}

void RegisterDynamic(std::type_index type, const ClassInfo* info) {
    Dynamic()[type] = info;
}

const ClassInfo* FindDynamic(std::type_index type) {
    auto it = Dynamic().find(type);
    return it == Dynamic().end() ? nullptr : it->second;
}

// Leaves one userdata on the stack. With cache set, an object already known under the same class
// comes back as the same userdata, so it keeps its identity in scripts, for example as a table
// key.
void PushBox(lua_State* L, const ClassInfo* cls, void* ptr, std::shared_ptr<void> hold, bool cache) {
    if (cache) {
        lua_getfield(L, LUA_REGISTRYINDEX, kCacheKey);
        if (lua_rawgetp(L, -1, ptr) == LUA_TUSERDATA) {
            Box* box = static_cast<Box*>(lua_touserdata(L, -1));
            // One address can be pushed under two classes; then a new box is made and takes over
            // the cache entry.
            if (box->cls == cls) {
                if (!box->hold && hold) box->hold = std::move(hold);  // from borrowed to shared
                lua_remove(L, -2);
                return;
            }
        }
        lua_pop(L, 2);
    }
    if (PushMetatable(L, cls) != LUA_TTABLE) {
        lua_pop(L, 1);
        // A C++ exception, not a Lua error: pushes also happen outside protected calls (delegate
        // arguments); inside bound calls the guard turns it into a Lua error.
        throw std::logic_error("type '" + (cls->name.empty() ? std::string("?") : cls->name) +
                               "' is not exported to scripts");
    }
    void* mem = lua_newuserdatauv(L, sizeof(Box), 0);
    // As in OpenState, the Box is constructed before it gets the metatable with its __gc.
    Box* box = new (mem) Box{cls, ptr, std::move(hold)};
    (void)box;
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    if (cache) {
        lua_getfield(L, LUA_REGISTRYINDEX, kCacheKey);
        lua_pushvalue(L, -2);
        lua_rawsetp(L, -2, ptr);
        lua_pop(L, 1);
    }
}

void PushObject(lua_State* L, const ClassInfo* cls, void* ptr, const kestrel::Object* obj,
                std::shared_ptr<void> hold) {
    // typeid gives the runtime type, so an object passed as its base still shows scripts its
    // derived members. The pointer is worked out anew, as the derived part may start elsewhere. An
    // unregistered type keeps the class it was passed with. obj must not be null.
    if (const ClassInfo* dyn = FindDynamic(typeid(*obj)); dyn && dyn->fromObject) {
        cls = dyn;
        ptr = dyn->fromObject(const_cast<kestrel::Object*>(obj));
    }
    PushBox(L, cls, ptr, std::move(hold), true);
}

Box* ToBox(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
    if (!lua_getmetatable(L, index)) return nullptr;
    // The marker set by DefineClass tells our boxes from userdata of other libraries, whose memory
    // must not be read as a Box.
    bool ours = lua_getfield(L, -1, "__ardenvale") == LUA_TBOOLEAN;
    // After this pop a negative index means the same slot again as on entry.
    lua_pop(L, 2);
    return ours ? static_cast<Box*>(lua_touserdata(L, index)) : nullptr;
}

void* CastBox(const Box* box, const ClassInfo* target) {
    void* p = box->ptr;
    // Climbs from the box's class to its parents and adjusts the pointer at each step, because a
    // base part can lie at another address. A UIWater box thus passes as a Behaviour, but not the
    // other way round.
    for (const ClassInfo* c = box->cls; c; c = c->parent) {
        if (c == target) return p;
        if (!c->toParent) break;
        p = c->toParent(p);
    }
    return nullptr;
}

std::string TypeNameAt(lua_State* L, int index) {
    if (Box* box = ToBox(L, index)) return box->cls->name;
    return luaL_typename(L, index);
}

void ArgError(lua_State* L, int index, const std::string& expected) {
    std::string msg = expected + " expected, got " + TypeNameAt(L, index);
    luaL_argerror(L, index, msg.c_str());
    std::abort();  // not reached: luaL_argerror raises
}

void ArgError(lua_State* L, int index, const char* expected) {
    ArgError(L, index, std::string(expected));
}

// A second call for the same class keeps its tables and only repeats the copying from the parent.
void DefineClass(lua_State* L, const ClassInfo* cls, const ClassInfo* parent, const std::string& globalPath) {
    if (PushMetatable(L, cls) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 12);  // metatable
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, "__ardenvale");
        lua_pushstring(L, cls->name.c_str());
        lua_setfield(L, -2, "__name");
        for (const char* part : {"methods", "get", "set"}) {
            lua_createtable(L, 0, 0);
            lua_setfield(L, -2, part);
        }
        // The closures hold the tables themselves, so members added later through SetClassMember
        // are found as well.
        lua_getfield(L, -1, "methods");
        lua_getfield(L, -2, "get");
        lua_pushcclosure(L, &InstanceIndex, 2);
        lua_setfield(L, -2, "__index");
        lua_getfield(L, -1, "set");
        lua_pushcclosure(L, &InstanceNewIndex, 1);
        lua_setfield(L, -2, "__newindex");
        lua_pushcfunction(L, &BoxGc);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, &BoxEq);
        lua_setfield(L, -2, "__eq");
        lua_pushcfunction(L, &BoxToString);
        lua_setfield(L, -2, "__tostring");

        // The class table with its static members.
        lua_createtable(L, 0, 0);
        lua_createtable(L, 0, 6);  // its metatable
        lua_createtable(L, 0, 0);
        lua_setfield(L, -2, "sget");
        lua_createtable(L, 0, 0);
        lua_setfield(L, -2, "sset");
        lua_getfield(L, -1, "sget");
        lua_getfield(L, -4, "methods");
        lua_pushcclosure(L, &ClassIndex, 2);
        lua_setfield(L, -2, "__index");
        lua_getfield(L, -1, "sset");
        lua_pushstring(L, cls->name.c_str());
        lua_pushcclosure(L, &ClassNewIndex, 2);
        lua_setfield(L, -2, "__newindex");
        lua_pushcfunction(L, &ClassCall);
        lua_setfield(L, -2, "__call");
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, "class");
        SetGlobalPath(L, globalPath);

        lua_rawsetp(L, LUA_REGISTRYINDEX, cls);
    } else {
        lua_pop(L, 1);
    }
    if (parent) {
        if (PushMetatable(L, parent) != LUA_TTABLE)
            luaL_error(L, "base class of '%s' must be exported first", cls->name.c_str());
        PushMetatable(L, cls);
        // Inheritance is a copy made now: a member added to the parent afterwards does not reach
        // this class. Metamethods and static getters and setters are not copied.
        for (const char* part : {"methods", "get", "set"}) {
            lua_getfield(L, -2, part);
            // The same index now means the child, because the parent's part was pushed in between.
            lua_getfield(L, -2, part);
            CopyMissing(L, -2, -1);
            lua_pop(L, 2);
        }
        lua_pop(L, 2);
    }
}

void PushClassPart(lua_State* L, const ClassInfo* cls, const char* part) {
    if (PushMetatable(L, cls) != LUA_TTABLE) luaL_error(L, "class '%s' is not defined", cls->name.c_str());
    std::string p = part;
    if (p == "meta") return;
    if (p == "sget" || p == "sset") {
        lua_getfield(L, -1, "class");
        lua_getmetatable(L, -1);
        lua_getfield(L, -1, part);
        // The static tables live in the class table's own metatable; the one asked for overwrites
        // the class metatable at the bottom, and the two helpers above it are popped.
        lua_replace(L, -4);
        lua_pop(L, 2);
        return;
    }
    lua_getfield(L, -1, part);
    lua_remove(L, -2);
}

void SetGlobalPath(lua_State* L, const std::string& path) {
    // value on top; every table on the way is read and written raw (class tables guard their keys)
    lua_pushglobaltable(L);
    size_t start = 0;
    for (;;) {
        // For "A.B" the first round finds or makes table A, and the second stores the value in it
        // under B.
        size_t dot = path.find('.', start);
        std::string key = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        lua_pushlstring(L, key.data(), key.size());
        if (dot == std::string::npos) {
            // Keep members already placed under this name (nested tables made earlier).
            lua_pushvalue(L, -1);
            if (lua_rawget(L, -3) == LUA_TTABLE && lua_istable(L, -4)) CopyMissing(L, -1, -4);
            lua_pop(L, 1);
            lua_pushvalue(L, -3);
            lua_rawset(L, -3);
            lua_pop(L, 2);
            return;
        }
        lua_pushvalue(L, -1);
        // Anything here that is not a table is replaced by a new one.
        if (lua_rawget(L, -3) != LUA_TTABLE) {
            lua_pop(L, 1);
            lua_createtable(L, 0, 0);
            lua_pushvalue(L, -2);
            lua_pushvalue(L, -2);
            lua_rawset(L, -5);
        }
        lua_remove(L, -2);  // key
        lua_remove(L, -2);  // parent
        start = dot + 1;
    }
}

// Takes the member's value from the top of the stack and consumes it.
void SetClassMember(lua_State* L, const ClassInfo* cls, const char* part, const char* name) {
    PushClassPart(L, cls, part);
    lua_insert(L, -2);
    RawSetField(L, -2, name);
    lua_pop(L, 1);
}

namespace {

int CallHolder(lua_State* L) {
    auto* head = static_cast<HolderHead*>(lua_touserdata(L, lua_upvalueindex(1)));
    // The callable lies directly behind its HolderHead. As an upvalue, the userdata lives as long
    // as the Lua function does.
    return GuardedCall(L, head->run, head + 1);
}

int CollectHolder(lua_State* L) {
    auto* head = static_cast<HolderHead*>(lua_touserdata(L, 1));
    head->destroy(head + 1);
    return 0;
}

}  // namespace

// Returns raw memory in which the caller constructs the callable, and leaves the userdata on the
// stack for PushHolderFunction.
void* NewHolder(lua_State* L, size_t size, int (*run)(lua_State*, void*)) {
    auto* head = static_cast<HolderHead*>(lua_newuserdatauv(L, sizeof(HolderHead) + size, 0));
    head->run = run;
    head->destroy = nullptr;
    return head + 1;
}

void PushHolderFunction(lua_State* L, void (*destroy)(void*)) {
    // The finalizer is attached only now, when the callable exists. Without destroy there is
    // nothing to clean up, and no metatable is made.
    if (destroy) {
        static_cast<HolderHead*>(lua_touserdata(L, -1))->destroy = destroy;
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, &CollectHolder);
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
    }
    lua_pushcclosure(L, &CallHolder, 1);
}

// Raw, because on a class table a normal write of a new name would end in ClassNewIndex and its
// error.
void RawSetField(lua_State* L, int table, const char* name) {
    table = lua_absindex(L, table);
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_rawset(L, table);
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------

bool Stack<bool>::Get(lua_State* L, int i) {
    // No truthiness here: nil and 0 are errors.
    if (!lua_isboolean(L, i)) detail::ArgError(L, i, "boolean");
    return lua_toboolean(L, i) != 0;
}

std::string Stack<std::string>::Get(lua_State* L, int i) {
    // nil counts as an empty string, but a number is refused rather than converted.
    if (lua_isnoneornil(L, i)) return std::string();
    if (lua_type(L, i) != LUA_TSTRING) detail::ArgError(L, i, "string");
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return std::string(s, n);
}

std::vector<uint8_t> Stack<std::vector<uint8_t>>::Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return {};
    if (lua_type(L, i) != LUA_TSTRING) detail::ArgError(L, i, "string (bytes)");
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(s), reinterpret_cast<const uint8_t*>(s) + n);
}

// A view into Lua's own string without a copy, valid only while Lua keeps that string, so it must
// not be stored beyond the call.
std::span<const uint8_t> Stack<std::span<const uint8_t>>::Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return {};
    if (lua_type(L, i) != LUA_TSTRING) detail::ArgError(L, i, "string (bytes)");
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return {reinterpret_cast<const uint8_t*>(s), n};
}

void Stack<std::shared_ptr<const std::vector<uint8_t>>>::Push(
    lua_State* L, const std::shared_ptr<const std::vector<uint8_t>>& v) {
    if (v)
        Stack<std::vector<uint8_t>>::Push(L, *v);
    else
        lua_pushnil(L);
}

std::shared_ptr<const std::vector<uint8_t>> Stack<std::shared_ptr<const std::vector<uint8_t>>>::Get(
    lua_State* L, int i) {
    // nil becomes a null pointer, whereas an empty string becomes a pointer to an empty vector.
    if (lua_isnoneornil(L, i)) return nullptr;
    return std::make_shared<const std::vector<uint8_t>>(Stack<std::vector<uint8_t>>::Get(L, i));
}

}  // namespace ardenvale::lua
