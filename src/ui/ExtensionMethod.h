#pragma once
// Small helpers the UI code and the scripts share: canvas-group fades, random picks, number
// parsing. Thread: main.

#include <cstddef>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"

namespace ardenvale {

class ExtensionMethod {
public:
    /// Canvas groups found or added by GetCanvasGroup, by the instance id of the target they were
    /// asked for. Entries stay for the life of the process; they do not keep a destroyed group alive.
    static inline std::unordered_map<int, std::weak_ptr<kestrel::CanvasGroup>> CanvasGroupDict;

    /// The canvas group of the target's object: the cached one, else the object's own, else a new one
    /// added to the object. A null or destroyed target throws std::invalid_argument.
    static std::shared_ptr<kestrel::CanvasGroup> GetCanvasGroup(kestrel::GameObject* target);
    static std::shared_ptr<kestrel::CanvasGroup> GetCanvasGroup(kestrel::Component* target);

    /// Fades the target's canvas group to `endValue` over `duration` seconds.
    template <class T>
    static kestrel::Tween DOAlpha(T&& target, float endValue, float duration) {
        return Fade(GetCanvasGroup(Raw(target)), endValue, duration);
    }
    /// Sets the target's canvas group alpha at once.
    template <class T>
    static void SetAlpha(T&& target, float value) {
        GetCanvasGroup(Raw(target))->SetAlpha(value);
    }
    template <class T>
    static std::shared_ptr<kestrel::CanvasGroup> GetCanvasGroup(const std::shared_ptr<T>& target) {
        return GetCanvasGroup(target.get());
    }

    /// An element at a uniformly random index of a list or array (anything with size() and []).
    /// An empty one throws std::out_of_range.
    template <class List>
    static decltype(auto) RandomItem(List& list) {
        std::size_t n = std::size(list);
        if (n == 0) throw std::out_of_range("ExtensionMethod.RandomItem: the list is empty");
        std::uniform_int_distribution<std::size_t> pick(0, n - 1);
        return list[pick(Random())];
    }

    /// Parses the value's text form as a whole number. Leading and trailing white space and a sign
    /// are allowed; anything else (a fraction, an exponent, text) throws std::invalid_argument, a
    /// number beyond the int range std::out_of_range. Both name the text.
    static int ToInt(std::string_view text);
    static int ToInt(const std::string& text) { return ToInt(std::string_view(text)); }
    static int ToInt(const char* text) { return ToInt(std::string_view(text ? text : "")); }
    /// Parses the value's text form as a float ("1.5", "-2e3", "Infinity", "NaN"); white space around
    /// it is allowed. Bad text throws std::invalid_argument naming it.
    static float ToFloat(std::string_view text);
    static float ToFloat(const std::string& text) { return ToFloat(std::string_view(text)); }
    static float ToFloat(const char* text) { return ToFloat(std::string_view(text ? text : "")); }
    /// Numbers and bools go through their text form ("3", "2.5", "True"): ToInt(2.5) throws as
    /// ToInt("2.5") does.
    template <class T>
    requires std::is_arithmetic_v<T>
    static int ToInt(T value) { return ToInt(TextOf(value)); }
    template <class T>
    requires std::is_arithmetic_v<T>
    static float ToFloat(T value) { return ToFloat(TextOf(value)); }

    /// The text form of a number: integers in decimal, floats as the shortest text that reads back
    /// to the same value, bools as "True" / "False".
    template <class T>
    requires std::is_arithmetic_v<T>
    static std::string TextOf(T value) {
        if constexpr (std::is_same_v<T, bool>)
            return value ? "True" : "False";
        else if constexpr (std::is_integral_v<T>)
            return std::to_string(value);
        else
            return FloatText(static_cast<double>(value), std::is_same_v<T, float>);
    }

private:
    static kestrel::GameObject* Raw(kestrel::GameObject* p) { return p; }
    static kestrel::Component* Raw(kestrel::Component* p) { return p; }
    template <class T>
    static auto* Raw(const std::shared_ptr<T>& p) {
        return p.get();
    }
    static kestrel::Tween Fade(const std::shared_ptr<kestrel::CanvasGroup>& group, float endValue,
                               float duration);
    static std::string FloatText(double value, bool single);
    static std::mt19937& Random();
};

}  // namespace ardenvale
