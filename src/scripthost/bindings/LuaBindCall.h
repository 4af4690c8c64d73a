#pragma once
// The second half of LuaBind.h: calling C++ from Lua (bound callables, overloads, exported classes) and Lua
// from C++ (delegates). Include LuaBind.h, not this file.

namespace ardenvale::lua {

namespace detail {

/// How a callable's result of type R is pushed: engine objects and singletons returned by reference
/// are borrowed, everything else is pushed as a value.
template <class R, class D = std::remove_cvref_t<R>>
using ResultStack =
    std::conditional_t<std::is_lvalue_reference_v<R> && std::is_class_v<D> && !IsBuiltin<D>::value &&
                           (kIsObject<D> || !std::is_copy_constructible_v<D>),
                       Stack<R>, Stack<D>>;

/// Number of Lua arguments an argument type consumes (the state itself consumes none).
template <class A>
constexpr int kConsumes = std::is_same_v<std::remove_cvref_t<A>, lua_State*> ? 0 : 1;

template <class... A>
constexpr int ArgCount(TypeList<A...>) {
    return (0 + ... + kConsumes<A>);
}

template <class... A, size_t... I>
constexpr std::array<int, sizeof...(A)> ArgIndices(int first, TypeList<A...>, std::index_sequence<I...>) {
    std::array<int, sizeof...(A)> out{};
    int next = first;
    ((out[I] = next, next += kConsumes<A>), ...);
    (void)next;
    return out;
}

/// A callable with the shape the Lua side sees: free functions take arguments from index 1,
/// member functions take the object from index 1 and arguments from index 2.
template <class F>
struct Bound {
    F f;
    using T = Traits<F>;
    using Args = typename T::Args;
    static constexpr int kFirst = T::member ? 2 : 1;

    static constexpr int Arity() { return kFirst - 1 + ArgCount(Args{}); }
    /// Whether the first `count` arguments on the stack fit (the ones past them are nil).
    bool Matches(lua_State* L, int count) const {
        if (count != Arity()) return false;
        if constexpr (T::member) {
            if (!Stack<typename T::Class&>::Is(L, 1)) return false;
        }
        return ArgsMatch(L, Args{}, std::make_index_sequence<Args::size>{});
    }
    int Invoke(lua_State* L) { return Call(L, Args{}, std::make_index_sequence<Args::size>{}); }

private:
    template <class... A, size_t... I>
    static bool ArgsMatch([[maybe_unused]] lua_State* L, TypeList<A...>, std::index_sequence<I...>) {
        [[maybe_unused]] constexpr auto idx =
            ArgIndices(kFirst, TypeList<A...>{}, std::index_sequence<I...>{});
        return (true && ... && StackOf<A>::Is(L, idx[I]));
    }

    template <class... A, size_t... I>
    int Call(lua_State* L, TypeList<A...>, std::index_sequence<I...>) {
        [[maybe_unused]] constexpr auto idx =
            ArgIndices(kFirst, TypeList<A...>{}, std::index_sequence<I...>{});
        using Ret = typename T::Ret;
        // Arguments are read left to right (braced initialisation fixes the order), after the object.
        if constexpr (T::member) {
            auto& self = Stack<typename T::Class&>::Get(L, 1);
            std::tuple<decltype(StackOf<A>::Get(L, 0))...> args{StackOf<A>::Get(L, idx[I])...};
            if constexpr (std::is_void_v<Ret>) {
                (self.*f)(std::get<I>(args)...);
                return 0;
            } else {
                ResultStack<Ret>::Push(L, (self.*f)(std::get<I>(args)...));
                return 1;
            }
        } else {
            std::tuple<decltype(StackOf<A>::Get(L, 0))...> args{StackOf<A>::Get(L, idx[I])...};
            if constexpr (std::is_void_v<Ret>) {
                f(std::get<I>(args)...);
                return 0;
            } else {
                ResultStack<Ret>::Push(L, f(std::get<I>(args)...));
                return 1;
            }
        }
    }
};

/// Raises "no overload takes these N arguments (types...)" for the `top` arguments on the stack.
int NoOverload(lua_State* L, int top);

/// Several callables under one name: the first whose argument count and types fit is called.
/// Trailing nils are absent arguments: the overloads for the arguments before them are tried
/// first, then those that take one trailing nil more as a null value, and so on.
template <class... F>
struct OverloadSet {
    std::tuple<Bound<F>...> fs;
    int Invoke(lua_State* L) {
        const int top = lua_gettop(L);
        int present = top;
        while (present > 0 && lua_isnil(L, present))
            --present;
        for (int count = present; count <= top; ++count) {
            int result = 0;
            bool called = std::apply(
                [&](auto&... b) {
                    return (
                        (b.Matches(L, count) ? (lua_settop(L, count), result = b.Invoke(L), true) : false) ||
                        ...);
                },
                fs);
            if (called) return result;
        }
        return NoOverload(L, top);
    }
};

/// Returns run(L, body) and turns a C++ exception it throws into a Lua error (after the C++ frames
/// are left). Out of line: the handlers are compiled once, not for every bound callable.
int GuardedCall(lua_State* L, int (*run)(lua_State*, void*), void* body);

/// Runs `body` (returning the number of Lua results) as GuardedCall does.
template <class Body>
int Guard(lua_State* L, Body&& body) {
    using B = std::remove_reference_t<Body>;
    return GuardedCall(
        L, [](lua_State*, void* b) -> int { return (*static_cast<B*>(b))(); },
        const_cast<void*>(static_cast<const void*>(std::addressof(body))));
}

/// The start of the userdata behind a bound Lua function: how to run and how to destroy the holder
/// (a Bound or an OverloadSet) stored right after it. One C function calls every holder through it.
struct HolderHead {
    int (*run)(lua_State*, void*);
    void (*destroy)(void*);  // null when the holder needs no destructor
};

template <class H>
int RunHolder(lua_State* L, void* h) {
    return static_cast<H*>(h)->Invoke(L);
}

template <class H>
void DestroyHolder(void* h) {
    static_cast<H*>(h)->~H();
}

/// Pushes the userdata for a holder of `size` bytes that `run` calls; returns where the holder goes.
void* NewHolder(lua_State* L, size_t size, int (*run)(lua_State*, void*));
/// Replaces the userdata on top, its holder now in place, by the Lua function that calls the holder
/// guarded (see GuardedCall). `destroy`, unless null, runs when the function is collected.
void PushHolderFunction(lua_State* L, void (*destroy)(void*));

/// Pushes a C closure owning `holder` (which has Invoke(L)).
template <class H>
void PushHolder(lua_State* L, H holder) {
    static_assert(alignof(H) <= alignof(HolderHead), "the holder follows its head in the userdata");
    void* mem = NewHolder(L, sizeof(H), &RunHolder<H>);
    new (mem) H(std::move(holder));
    if constexpr (std::is_trivially_destructible_v<H>)
        PushHolderFunction(L, nullptr);
    else
        PushHolderFunction(L, &DestroyHolder<H>);
}

}  // namespace detail

/// Pushes `f` as a Lua function.
template <class F>
void PushFunction(lua_State* L, F f) {
    detail::PushHolder(L, detail::Bound<F>{std::move(f)});
}
/// Pushes overloads as one Lua function.
template <class F1, class F2, class... F>
void PushFunction(lua_State* L, F1 f1, F2 f2, F... fs) {
    detail::PushHolder(L, detail::OverloadSet<F1, F2, F...>{{detail::Bound<F1>{std::move(f1)},
                                                             detail::Bound<F2>{std::move(f2)},
                                                             detail::Bound<F>{std::move(fs)}...}});
}

// ---------------------------------------------------------------------------------------------
// Lua to C++.

namespace detail {
template <class R>
R ReadResult(lua_State* L) {
    if constexpr (std::is_void_v<R>) {
        return;
    } else {
        using D = std::remove_cvref_t<R>;
        int top = lua_gettop(L);
        // A wrong result type is a script fault: report it as one.
        bool ok = Stack<D>::Is(L, top);
        if (!ok) {
            std::string got = luaL_typename(L, top);
            lua_pop(L, 1);
            throw ScriptError(
                "script function returned " + got + " where a value of another type was expected", "");
        }
        D value = Stack<D>::Get(L, top);
        lua_pop(L, 1);
        return value;
    }
}
}  // namespace detail

template <class R, class... A>
R LuaRef::Call(A&&... args) const {
    lua_State* L = state();
    if (!L) throw ScriptError("call of a script function whose Lua state is closed", "");
    if (!lua_checkstack(L, static_cast<int>(sizeof...(A)) + 4)) throw ScriptError("Lua stack overflow", "");
    int top = lua_gettop(L);
    Push(L);
    try {
        (detail::StackOf<A&&>::Push(L, std::forward<A>(args)), ...);
    } catch (...) {
        lua_settop(L, top);
        throw;
    }
    ProtectedCall(L, static_cast<int>(sizeof...(A)), std::is_void_v<R> ? 0 : 1);
    return detail::ReadResult<R>(L);
}

/// Lua functions as delegates. The delegate keeps the function alive; calling it runs the function
/// protected and throws ScriptError when it fails. nil gives an empty delegate.
template <class R, class... A>
struct Stack<std::function<R(A...)>> {
    using Fn = std::function<R(A...)>;
    static Fn Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return {};
        if (!Is(L, i)) detail::ArgError(L, i, "function");
        LuaRef ref = LuaRef::At(L, i);
        return [ref](A... args) -> R { return ref.template Call<R>(static_cast<A>(args)...); };
    }
    static bool Is(lua_State* L, int i) {
        if (lua_isnoneornil(L, i) || lua_isfunction(L, i)) return true;
        return luaL_getmetafield(L, i, "__call") != LUA_TNIL ? (lua_pop(L, 1), true) : false;
    }
    static void Push(lua_State* L, const Fn& f) {
        if (!f) {
            lua_pushnil(L);
            return;
        }
        PushFunction(L, [f](A... args) -> R { return f(static_cast<A>(args)...); });
    }
};

/// For callbacks that the framework calls where nothing but a log can take their failure (SDK
/// replies, voice completions, tween events): `Reporting(where, f)` is `f` with each delegate
/// argument of type std::function<void(...)> wrapped so that a Lua error raised in it is logged
/// there, as "<where>: <message>" with the Lua traceback as its stack, and goes no further. Other
/// exceptions pass on to the caller. `f` is a member function pointer or a function pointer.
namespace detail {
template <class T>
struct IsVoidDelegate : std::false_type {};
template <class... X>
struct IsVoidDelegate<std::function<void(X...)>> : std::true_type {};

template <class... X>
std::function<void(X...)> ReportingDelegate(const char* where, std::function<void(X...)> fn) {
    if (!fn) return fn;
    return [where, fn = std::move(fn)](X... x) {
        try {
            fn(std::forward<X>(x)...);
        } catch (const ScriptError& e) {
            kestrel::Debug::LogException(std::string(where) + ": " + e.what(), e.traceback());
        }
    };
}

template <class A>
decltype(auto) ReportingArg(const char* where, A&& a) {
    using D = std::remove_cvref_t<A>;
    if constexpr (IsVoidDelegate<D>::value)
        return ReportingDelegate(where, D(std::forward<A>(a)));
    else
        return std::forward<A>(a);
}
}  // namespace detail

template <class R, class C, class... A>
auto Reporting(const char* where, R (C::*f)(A...)) {
    return [where, f](C& self, A... a) -> R {
        return (self.*f)(detail::ReportingArg(where, std::forward<A>(a))...);
    };
}
template <class R, class... A>
auto Reporting(const char* where, R (*f)(A...)) {
    return [where, f](A... a) -> R { return f(detail::ReportingArg(where, std::forward<A>(a))...); };
}

// ---------------------------------------------------------------------------------------------
// Exporting classes.

namespace detail {
/// Creates (or fetches) the metatable of `cls` and its member tables; leaves nothing on the stack.
void DefineClass(lua_State* L, const ClassInfo* cls, const ClassInfo* parent, const std::string& globalPath);
/// Pushes the named member table of `cls`: "methods", "get", "set" (instance) or "sget", "sset"
/// (static getters and setters); the class table itself for "class".
void PushClassPart(lua_State* L, const ClassInfo* cls, const char* part);
/// Sets a Lua value at a dotted global path ("A.B"), creating tables on the way; pops the value.
void SetGlobalPath(lua_State* L, const std::string& path);
/// Sets the value on top (popped) as `name` in the member table `part` of `cls` (see PushClassPart).
void SetClassMember(lua_State* L, const ClassInfo* cls, const char* part, const char* name);
}  // namespace detail

/// Exports T. Register base classes before derived ones: a derived class starts with a copy of its
/// base's members.
template <class T>
class ClassBuilder {
public:
    /// `name` is the Lua global (dotted paths make nested tables).
    ClassBuilder(lua_State* L, std::string name) : L_(L), name_(std::move(name)) {
        Info<T>().name = name_;
        if constexpr (kIsObject<T>)
            Info<T>().toObject = [](void* p) -> kestrel::Object* { return static_cast<T*>(p); };
        if constexpr (kIsObject<T> && std::is_polymorphic_v<T>) {
            Info<T>().fromObject = [](kestrel::Object* o) -> void* { return dynamic_cast<T*>(o); };
            detail::RegisterDynamic(typeid(T), &Info<T>());
        }
        detail::DefineClass(L_, &Info<T>(), nullptr, name_);
    }

    template <class B>
    ClassBuilder& Base() {
        static_assert(std::is_base_of_v<B, T>);
        Info<T>().parent = &Info<B>();
        Info<T>().toParent = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        detail::DefineClass(L_, &Info<T>(), &Info<B>(), name_);
        return *this;
    }

    /// An instance method (member pointer or callable taking T& first). Several make overloads.
    template <class... F>
    ClassBuilder& Method(const char* name, F... f) {
        return Put("methods", name, std::move(f)...);
    }
    /// A static function in the class table.
    template <class... F>
    ClassBuilder& Static(const char* name, F... f) {
        return Put("class", name, std::move(f)...);
    }
    /// Instance property: getter(T&) and optional setter(T&, V).
    template <class G>
    ClassBuilder& Property(const char* name, G getter) {
        return Put("get", name, std::move(getter));
    }
    template <class G, class S>
    ClassBuilder& Property(const char* name, G getter, S setter) {
        Put("get", name, std::move(getter));
        return Put("set", name, std::move(setter));
    }
    /// A data member, readable and writable.
    template <class V>
    ClassBuilder& Field(const char* name, V T::*member) {
        Put("get", name, [member](T& self) -> V { return self.*member; });
        if constexpr (!std::is_const_v<V>)
            Put("set", name, [member](T& self, V v) { self.*member = std::move(v); });
        return *this;
    }
    /// A data member, read only.
    template <class V>
    ClassBuilder& ReadOnly(const char* name, V T::*member) {
        return Put("get", name, [member](T& self) -> V { return self.*member; });
    }
    /// A static variable, readable and writable from the class table.
    template <class V>
    ClassBuilder& StaticField(const char* name, V* variable) {
        Put("sget", name, [variable]() -> V { return *variable; });
        if constexpr (!std::is_const_v<V>) Put("sset", name, [variable](V v) { *variable = std::move(v); });
        return *this;
    }
    template <class G>
    ClassBuilder& StaticProperty(const char* name, G getter) {
        return Put("sget", name, std::move(getter));
    }
    template <class G, class S>
    ClassBuilder& StaticProperty(const char* name, G getter, S setter) {
        Put("sget", name, std::move(getter));
        return Put("sset", name, std::move(setter));
    }
    /// Construction from Lua: `Name(args)` and `Name.New(args)`. Overloads allowed.
    template <class... F>
    ClassBuilder& Constructor(F... f) {
        return Put("class", "New", std::move(f)...);
    }
    /// A metamethod of the instances ("__add", "__eq", "__tostring"...).
    template <class... F>
    ClassBuilder& Meta(const char* name, F... f) {
        return Put("meta", name, std::move(f)...);
    }
    /// A nested enumeration table Name.enumName = {Key = value, ...}.
    template <class E>
    ClassBuilder& Enum(const char* enumName, std::initializer_list<std::pair<const char*, E>> values) {
        lua_createtable(L_, 0, static_cast<int>(values.size()));
        for (auto& [key, v] : values) {
            lua_pushinteger(L_, static_cast<lua_Integer>(v));
            lua_setfield(L_, -2, key);  // a plain new table
        }
        detail::SetGlobalPath(L_, name_ + "." + enumName);
        return *this;
    }

private:
    template <class... F>
    ClassBuilder& Put(const char* part, const char* name, F... f) {
        PushFunction(L_, std::move(f)...);
        detail::SetClassMember(L_, &Info<T>(), part, name);
        return *this;
    }

    lua_State* L_;
    std::string name_;
};

/// An enumeration as a global table of integers.
template <class E>
void ExportEnum(lua_State* L, const std::string& name,
                std::initializer_list<std::pair<const char*, E>> values) {
    lua_createtable(L, 0, static_cast<int>(values.size()));
    for (auto& [key, v] : values) {
        lua_pushinteger(L, static_cast<lua_Integer>(v));
        lua_setfield(L, -2, key);
    }
    detail::SetGlobalPath(L, name);
}

/// A free function as a global (dotted paths make nested tables).
template <class... F>
void ExportFunction(lua_State* L, const std::string& name, F... f) {
    PushFunction(L, std::move(f)...);
    detail::SetGlobalPath(L, name);
}

}  // namespace ardenvale::lua
