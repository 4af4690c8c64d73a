#pragma once
// The binding layer between C++ and Lua: values cross the Lua C API through Stack<T>, C++
// callables become Lua functions, Lua functions become std::function delegates, and classes are
// exported with ClassBuilder<T>.
//
// Conversions (see docs/scripting.md for the scripts' view):
//   bool, integers (64-bit kept exact as Lua integers), floating point, enumerations (integers),
//   std::string and Bytes (Lua strings, byte for byte), std::vector<T> (1-based tables),
//   std::optional<T> (nil when empty), std::function<R(A...)> (Lua functions; nil is an empty
//   delegate), LuaRef (any Lua value), exported classes (userdata).
//   nil stands for a null text, byte array, list or object: texts, byte arrays and lists receive it
//   as their empty value, pointers and shared objects as null; values (numbers, booleans, vectors)
//   and objects taken by reference refuse it. Trailing nils are absent arguments: overloads are
//   chosen first by the arguments before them.
//
// Exported objects: a class derived from kestrel::Object travels as shared_ptr and is shown to Lua
// with its most derived exported class; a destroyed object stays a valid userdata (IsNull tells).
// Other classes passed by pointer or reference are borrowed (the framework's singletons live for the
// process); classes passed by value are copied into the userdata (vectors, colours...).
//
// Errors: a C++ exception thrown by a bound callable becomes a Lua error with its message; a Lua
// error raised in a delegate or a protected call becomes ScriptError. No exception crosses the Lua C
// API. Thread: main only (delegates call into the main Lua thread).

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include <lua5.4/lua.hpp>

#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace ardenvale::lua {

/// A Lua error seen from C++: the error value as text and the Lua traceback where it was raised.
class ScriptError : public std::runtime_error {
public:
    ScriptError(const std::string& message, std::string traceback);
    const std::string& traceback() const { return traceback_; }

private:
    std::string traceback_;
};

// ---------------------------------------------------------------------------------------------
// References to Lua values held by C++.

/// The part of a Lua state that outlives it for the references still held by C++: references
/// dropped while the state lives are queued and released by the state's maintenance tick.
struct StateCore {
    lua_State* L = nullptr;  // null once the state is closed
    std::mutex lock;         // a delegate may be dropped on another thread
    std::vector<int> pendingRelease;
    std::atomic<bool> anyPending{false};  // pendingRelease is not empty: a frame with none takes no lock
    static std::shared_ptr<StateCore> Of(lua_State* L);
};

/// A strong reference to a Lua value (in the registry). Copies share the reference; the last copy
/// queues its release for the maintenance tick. Thread: main (the last copy may go on any thread).
class LuaRef {
public:
    LuaRef() = default;
    /// References the value at `index` (nil gives an empty LuaRef).
    static LuaRef At(lua_State* L, int index);
    bool empty() const { return !holder_; }
    explicit operator bool() const { return !empty(); }
    /// Pushes the value (nil when empty or when the state is gone). Returns false for the latter.
    bool Push(lua_State* L) const;
    /// The main Lua thread of the referenced value, or null.
    lua_State* state() const { return holder_ && holder_->core->L ? holder_->core->L : nullptr; }
    int type() const;
    bool operator==(const LuaRef& o) const;

    /// Calls the referenced value protected with the given pushed arguments; see CallRef.
    template <class R = void, class... A>
    R Call(A&&... args) const;

private:
    struct Holder {
        std::shared_ptr<StateCore> core;
        int ref = LUA_NOREF;
        ~Holder();
    };
    std::shared_ptr<Holder> holder_;
};

/// Installs the binding layer's registry entries in a new state. Call once, right after creation.
void OpenState(lua_State* L);
/// Releases the references dropped by C++ since the last call; returns how many. The script host's
/// maintenance tick.
size_t ReleasePending(lua_State* L);

/// Runs `body` inside a protected call: Lua errors it raises (argument checks, failed pushes) and
/// C++ exceptions become ScriptError; the stack is left as it was.
void RunProtected(lua_State* L, const std::function<void(lua_State*)>& body);

/// Makes the scripts' references to the exported object at `ptr` non-owning from now on. For an
/// object that owns the Lua state itself (the script host): otherwise the state keeps its owner alive.
void Disown(lua_State* L, const void* ptr);

/// The message handler of every protected call: turns the error into text plus traceback.
int MessageHandler(lua_State* L);
/// Calls the function below `nargs` arguments on the stack, protected. On success the `nresults`
/// results are left on the stack; on failure the stack is restored and ScriptError is thrown.
void ProtectedCall(lua_State* L, int nargs, int nresults);

// ---------------------------------------------------------------------------------------------
// Exported classes.

struct ClassInfo {
    std::string name;
    const ClassInfo* parent = nullptr;
    void* (*toParent)(void*) = nullptr;
    void* (*fromObject)(kestrel::Object*) = nullptr;  // dynamic cast, for Object-derived classes
    kestrel::Object* (*toObject)(void*) = nullptr;    // for Object-derived classes
};

template <class T>
ClassInfo& Info() {
    static ClassInfo info;
    return info;
}

/// The userdata of an exported object.
struct Box {
    const ClassInfo* cls = nullptr;
    void* ptr = nullptr;
    std::shared_ptr<void> hold;  // owner, or empty for a borrowed object
};

namespace detail {
/// Registers the dynamic type of an Object-derived exported class.
void RegisterDynamic(std::type_index type, const ClassInfo* info);
const ClassInfo* FindDynamic(std::type_index type);
/// Pushes a new or cached userdata for `ptr` of class `cls`.
void PushBox(lua_State* L, const ClassInfo* cls, void* ptr, std::shared_ptr<void> hold, bool cache);
/// Pushes the engine object `obj` (at `ptr` as class `cls`) as its most derived exported class.
void PushObject(lua_State* L, const ClassInfo* cls, void* ptr, const kestrel::Object* obj,
                std::shared_ptr<void> hold);
/// The box at `index`, or null when it is no exported object.
Box* ToBox(lua_State* L, int index);
/// `box`'s pointer as class `target`, or null when it is no `target`.
void* CastBox(const Box* box, const ClassInfo* target);
/// The pointer of the exported object at `index` as class `target`, its box in `box`; raises the
/// argument error for anything else.
void* CheckBox(lua_State* L, int index, const ClassInfo* target, Box** box);
/// Whether the value at `index` is an exported object of class `target`.
bool IsBoxOf(lua_State* L, int index, const ClassInfo* target);
/// The engine object's own ownership, or empty when nothing owns it.
std::shared_ptr<void> OwnerOf(const kestrel::Object* obj);
[[noreturn]] void ArgError(lua_State* L, int index, const std::string& expected);
[[noreturn]] void ArgError(lua_State* L, int index, const char* expected);
std::string TypeNameAt(lua_State* L, int index);
/// t[name] = value on top (popped), without metamethods.
void RawSetField(lua_State* L, int table, const char* name);
/// The integer at `index`; raises the argument error for a non-integer or, when `checked`, a value
/// outside [min, max].
lua_Integer CheckInteger(lua_State* L, int index, bool checked, lua_Integer min, lua_Integer max);
bool IsInteger(lua_State* L, int index);
/// The number at `index`; raises the argument error for anything else.
lua_Number CheckNumber(lua_State* L, int index);
}  // namespace detail

template <class T>
constexpr bool kIsObject = std::is_base_of_v<kestrel::Object, T>;

namespace detail {
template <class T>
struct IsBuiltin : std::false_type {};
template <>
struct IsBuiltin<std::string> : std::true_type {};
template <>
struct IsBuiltin<LuaRef> : std::true_type {};
template <class T>
struct IsBuiltin<std::vector<T>> : std::true_type {};
template <class T>
struct IsBuiltin<std::optional<T>> : std::true_type {};
template <class T>
struct IsBuiltin<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsBuiltin<std::function<T>> : std::true_type {};

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Stack<T>: Push(L, value), Get(L, index) (raises a Lua argument error on a wrong type) and
// Is(L, index) (used to choose between overloads). What does not depend on T is compiled once, in
// LuaBind.cpp.

template <class T, class Enable = void>
struct Stack;

template <>
struct Stack<bool> {
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
    static bool Get(lua_State* L, int i);
    static bool Is(lua_State* L, int i) { return lua_isboolean(L, i); }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
    static T Get(lua_State* L, int i) {
        // 64-bit unsigned values travel as their two's-complement bit pattern.
        constexpr bool checked = sizeof(T) < sizeof(lua_Integer);
        constexpr lua_Integer min = checked ? static_cast<lua_Integer>(std::numeric_limits<T>::min()) : 0;
        constexpr lua_Integer max = checked ? static_cast<lua_Integer>(std::numeric_limits<T>::max()) : 0;
        return static_cast<T>(detail::CheckInteger(L, i, checked, min, max));
    }
    static bool Is(lua_State* L, int i) { return detail::IsInteger(L, i); }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static T Get(lua_State* L, int i) { return static_cast<T>(detail::CheckNumber(L, i)); }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
    using U = std::underlying_type_t<T>;
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
    static T Get(lua_State* L, int i) { return static_cast<T>(Stack<U>::Get(L, i)); }
    static bool Is(lua_State* L, int i) { return Stack<U>::Is(L, i); }
};

/// nil (or no argument) is the null text, which C++ receives as the empty text.
template <>
struct Stack<std::string> {
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    static std::string Get(lua_State* L, int i);
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || lua_type(L, i) == LUA_TSTRING; }
};

template <>
struct Stack<const char*> {
    static void Push(lua_State* L, const char* v) {
        if (v)
            lua_pushstring(L, v);
        else
            lua_pushnil(L);
    }
};

/// Byte arrays are Lua strings; nil is the null array, received as an empty one.
template <>
struct Stack<std::vector<uint8_t>> {
    static void Push(lua_State* L, const std::vector<uint8_t>& v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
    static std::vector<uint8_t> Get(lua_State* L, int i);
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || lua_type(L, i) == LUA_TSTRING; }
};

/// A view of bytes (a received message's body in its receive buffer) is pushed as a Lua string, without
/// a copy on the way; read from a string, it views the string, valid while the string is on the stack.
template <>
struct Stack<std::span<const uint8_t>> {
    static void Push(lua_State* L, std::span<const uint8_t> v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
    static std::span<const uint8_t> Get(lua_State* L, int i);
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || lua_type(L, i) == LUA_TSTRING; }
};

/// Shared byte arrays (a download's body) are Lua strings too; null is nil.
template <>
struct Stack<std::shared_ptr<const std::vector<uint8_t>>> {
    static void Push(lua_State* L, const std::shared_ptr<const std::vector<uint8_t>>& v);
    static std::shared_ptr<const std::vector<uint8_t>> Get(lua_State* L, int i);
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || lua_type(L, i) == LUA_TSTRING; }
};

template <class T>
struct Stack<std::vector<T>, std::enable_if_t<!std::is_same_v<T, uint8_t>>> {
    static void Push(lua_State* L, const std::vector<T>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        for (size_t k = 0; k < v.size(); ++k) {
            Stack<T>::Push(L, v[k]);
            lua_rawseti(L, -2, static_cast<lua_Integer>(k + 1));
        }
    }
    static std::vector<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return {};  // the null list
        if (!lua_istable(L, i)) detail::ArgError(L, i, "table (array)");
        i = lua_absindex(L, i);
        std::vector<T> out;
        lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, i));
        out.reserve(static_cast<size_t>(n));
        for (lua_Integer k = 1; k <= n; ++k) {
            lua_rawgeti(L, i, k);
            out.push_back(Stack<T>::Get(L, -1));
            lua_pop(L, 1);
        }
        return out;
    }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || lua_istable(L, i); }
};

template <class T>
struct Stack<std::optional<T>> {
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v)
            Stack<T>::Push(L, *v);
        else
            lua_pushnil(L);
    }
    static std::optional<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return std::nullopt;
        return Stack<T>::Get(L, i);
    }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Stack<T>::Is(L, i); }
};

template <>
struct Stack<LuaRef> {
    static void Push(lua_State* L, const LuaRef& v) { v.Push(L); }
    static LuaRef Get(lua_State* L, int i) { return LuaRef::At(L, i); }
    static bool Is(lua_State*, int) { return true; }
};

/// The calling Lua state, for callables that work on the stack themselves (takes no argument).
template <>
struct Stack<lua_State*> {
    static lua_State* Get(lua_State* L, int) { return L; }
    static bool Is(lua_State*, int) { return true; }
};

// Exported classes.
template <class T>
struct Stack<std::shared_ptr<T>> {
    using U = std::remove_const_t<T>;
    static void Push(lua_State* L, const std::shared_ptr<T>& p) {
        if (!p) {
            lua_pushnil(L);
            return;
        }
        void* ptr = const_cast<U*>(p.get());
        if constexpr (kIsObject<T>)
            detail::PushObject(L, &Info<U>(), ptr, p.get(), std::const_pointer_cast<U>(p));
        else
            detail::PushBox(L, &Info<U>(), ptr, std::const_pointer_cast<U>(p), true);
    }
    static std::shared_ptr<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return nullptr;
        Box* box = nullptr;
        T* p = static_cast<T*>(detail::CheckBox(L, i, &Info<U>(), &box));
        if (box->hold) return std::shared_ptr<T>(box->hold, p);
        // A borrowed engine object shares its own ownership when it has one; others are not owned.
        if constexpr (kIsObject<T>)
            return std::shared_ptr<T>(detail::OwnerOf(p), p);
        else
            return std::shared_ptr<T>(std::shared_ptr<void>(), p);
    }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || detail::IsBoxOf(L, i, &Info<U>()); }
};

template <class T>
struct Stack<T*, std::enable_if_t<std::is_class_v<T>>> {
    using U = std::remove_const_t<T>;
    static void Push(lua_State* L, T* p) {
        if (!p) {
            lua_pushnil(L);
            return;
        }
        if constexpr (requires(U * u) { u->weak_from_this(); }) {
            // Shared objects met by pointer or reference are shared, not borrowed.
            if (auto owned = const_cast<U*>(p)->weak_from_this().lock()) {
                Stack<std::shared_ptr<U>>::Push(L, std::shared_ptr<U>(owned, const_cast<U*>(p)));
                return;
            }
        }
        detail::PushBox(L, &Info<U>(), const_cast<U*>(p), nullptr, true);
    }
    static T* Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return nullptr;
        Box* box = nullptr;
        return static_cast<T*>(detail::CheckBox(L, i, &Info<U>(), &box));
    }
    static bool Is(lua_State* L, int i) { return Stack<std::shared_ptr<U>>::Is(L, i); }
};

template <class T>
struct Stack<T&, std::enable_if_t<std::is_class_v<std::remove_const_t<T>>>> {
    using U = std::remove_const_t<T>;
    static void Push(lua_State* L, T& v) { Stack<T*>::Push(L, &v); }
    static T& Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) detail::ArgError(L, i, Info<U>().name);
        Box* box = nullptr;
        return *static_cast<T*>(detail::CheckBox(L, i, &Info<U>(), &box));
    }
    static bool Is(lua_State* L, int i) {
        return !lua_isnoneornil(L, i) && detail::IsBoxOf(L, i, &Info<U>());
    }
};

/// Class types by value (vectors, colours, records): copied into the userdata.
template <class T>
struct Stack<T, std::enable_if_t<std::is_class_v<T> && std::is_copy_constructible_v<T> && !kIsObject<T> &&
                                 !detail::IsBuiltin<T>::value>> {
    static void Push(lua_State* L, const T& v) {
        auto copy = std::make_shared<T>(v);
        void* ptr = copy.get();
        detail::PushBox(L, &Info<T>(), ptr, std::move(copy), false);
    }
    static T Get(lua_State* L, int i) {
        Box* box = nullptr;
        return *static_cast<T*>(detail::CheckBox(L, i, &Info<T>(), &box));
    }
    static bool Is(lua_State* L, int i) { return detail::IsBoxOf(L, i, &Info<T>()); }
};

// ---------------------------------------------------------------------------------------------
// Callables.

namespace detail {

template <class... A>
struct TypeList {
    static constexpr size_t size = sizeof...(A);
};

template <class F>
struct Traits : Traits<decltype(&F::operator())> {
    static constexpr bool member = false;  // a lambda or function object: a free function
};
#define ARDENVALE_LUA_TRAITS(QUAL)           \
    template <class R, class C, class... A>  \
    struct Traits<R (C::*)(A...) QUAL> {     \
        using Ret = R;                       \
        using Args = TypeList<A...>;         \
        using Class = C;                     \
        static constexpr bool member = true; \
    };
ARDENVALE_LUA_TRAITS()
ARDENVALE_LUA_TRAITS(const)
ARDENVALE_LUA_TRAITS(noexcept)
ARDENVALE_LUA_TRAITS(const noexcept)
#undef ARDENVALE_LUA_TRAITS
template <class R, class... A>
struct Traits<R (*)(A...)> {
    using Ret = R;
    using Args = TypeList<A...>;
    static constexpr bool member = false;
};
template <class R, class... A>
struct Traits<R (*)(A...) noexcept> : Traits<R (*)(A...)> {};

/// How an argument of type A is read: exported classes by reference into their userdata (alive on
/// the stack during the call), everything else by value.
template <class A, class D = std::remove_cvref_t<A>>
using StackOf = Stack<std::conditional_t<
    std::is_array_v<D>, const char*,
    std::conditional_t<std::is_lvalue_reference_v<A> && std::is_class_v<D> && !IsBuiltin<D>::value, A, D>>>;

}  // namespace detail

}  // namespace ardenvale::lua

#include "scripthost/bindings/LuaBindCall.h"
