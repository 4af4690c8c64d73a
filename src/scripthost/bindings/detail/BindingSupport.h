#pragma once
// Helpers shared by the engine binding files: layer masks from Lua integers, members that refuse a
// destroyed object, and static functions whose trailing arguments may be left out.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "engine/ui/UIEvent.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

/// A 32-bit layer (or area) mask from a Lua integer: -2^31 .. 2^32 - 1, so that both `-1` and
/// `1 << 31` mean what a script means by them. Wider values throw std::invalid_argument.
inline int32_t LayerMaskOf(int64_t mask) {
    if (mask < INT32_MIN || mask > int64_t{UINT32_MAX})
        throw std::invalid_argument("layer mask " + std::to_string(mask) + " has bits past layer 31");
    return static_cast<int32_t>(static_cast<uint32_t>(mask));
}

/// `object`, or a std::runtime_error "<member>: the object has been destroyed".
template <class T>
T& Live(T& object, const char* member) {
    if (object.IsDestroyed())
        throw std::runtime_error(std::string(member) + ": the object has been destroyed");
    return object;
}

/// The member function `f` as a callable that refuses a destroyed object (see Live).
template <class R, class C, class... A>
auto Checked(const char* member, R (C::*f)(A...)) {
    return [member, f](C& self, A... a) -> R { return (Live(self, member).*f)(std::forward<A>(a)...); };
}
template <class R, class C, class... A>
auto Checked(const char* member, R (C::*f)(A...) const) {
    return [member, f](C& self, A... a) -> R { return (Live(self, member).*f)(std::forward<A>(a)...); };
}

/// One UI event of a live component, as the scripts hold it: listeners added through the handle
/// stay on the component's own event (a copy of the event would start empty), and a handle of a
/// destroyed component refuses every member with an error.
template <class C, class... A>
struct EventHandle {
    std::weak_ptr<C> owner;
    kestrel::UIEvent<A...>& (*access)(C&) = nullptr;
    kestrel::UIEvent<A...>& Get(const char* what) const {
        auto c = owner.lock();
        if (!c || c->IsDestroyed())
            throw std::runtime_error(std::string(what) + ": the object has been destroyed");
        return access(*c);
    }
};

/// Exports the handle type H (an EventHandle<C, A...>) as `name`: AddListener(fn) -> id,
/// RemoveListener(id), RemoveAllListeners(), GetListenerCount(), Invoke(...).
template <class H, class... A>
void ExportEventHandle(lua_State* L, const char* name) {
    lua::ClassBuilder<H>(L, name)
        .Method(
            "AddListener",
            [](H& h, std::function<void(A...)> f) { return h.Get("AddListener").AddListener(std::move(f)); })
        .Method("RemoveListener",
                [](H& h, kestrel::ListenerId id) { return h.Get("RemoveListener").RemoveListener(id); })
        .Method("RemoveAllListeners", [](H& h) { h.Get("RemoveAllListeners").RemoveAllListeners(); })
        .Method("GetListenerCount", [](H& h) { return h.Get("GetListenerCount").GetListenerCount(); })
        .Method("Invoke", [](H& h, A... a) { h.Get("Invoke").Invoke(a...); });
}

namespace detail {
/// `f` called with its first sizeof...(I) arguments from Lua and the others from `defaults`.
template <class Fn, class Kept>
struct Leading;
template <class R, class... A, size_t... I>
struct Leading<R (*)(A...), std::index_sequence<I...>> {
    R (*f)(A...);
    std::tuple<A...> defaults;
    R operator()(std::tuple_element_t<I, std::tuple<A...>>... kept) const {
        std::tuple<A...> all = defaults;
        ((std::get<I>(all) = std::move(kept)), ...);
        return std::apply(f, std::move(all));
    }
};
}  // namespace detail

/// The overloads of `f` (a function taking its arguments by value) without its last 0 .. K
/// arguments, which take `tail` (K values) instead: a tuple for StaticWithDefaults.
template <class R, class... A, class... D>
auto TrailingDefaults(R (*f)(A...), D... tail) {
    constexpr size_t n = sizeof...(A), k = sizeof...(D);
    static_assert(k <= n);
    std::tuple<A...> defaults{};
    [&]<size_t... T>(std::index_sequence<T...>) {
        ((std::get<n - k + T>(defaults) =
              static_cast<std::tuple_element_t<n - k + T, std::tuple<A...>>>(std::get<T>(std::tie(tail...)))),
         ...);
    }
    (std::make_index_sequence<k>{});
    return [&]<size_t... J>(std::index_sequence<J...>) {
        return std::make_tuple(detail::Leading<R (*)(A...), std::make_index_sequence<n - J>>{f, defaults}...);
    }
    (std::make_index_sequence<k + 1>{});
}

/// Adds the overloads in `overloads` (see TrailingDefaults) as one static function `name`.
template <class Builder, class... F>
void StaticWithDefaults(Builder& builder, const char* name, std::tuple<F...> overloads) {
    std::apply([&](auto&... f) { builder.Static(name, f...); }, overloads);
}

}  // namespace ardenvale::bindings
