/*
 * Finds or adds canvas groups through a cache and converts strictly between text and numbers. Both
 * GetCanvasGroup overloads check the target and then share Lookup, which keeps CanvasGroupDict up
 * to date. The parsers trim white space, check the first character themselves and demand that the
 * whole text is used, so partial numbers fail. FloatText and Random serve the templates in the
 * header.
 */
#include "ui/ExtensionMethod.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "engine/core/Strings.h"
#include "engine/tween/CanvasGroupTween.h"

namespace ardenvale {

using kestrel::CanvasGroup;

namespace {

std::string Quote(std::string_view text) {
    // Keeps error messages short: a text of 70 bytes is shown as its first 64 and three dots.
    constexpr size_t kMax = 64;
    std::string shown(text.substr(0, kMax));
    return "\"" + shown + (text.size() > kMax ? "...\"" : "\"");
}

std::shared_ptr<CanvasGroup> Lookup(int id, kestrel::GameObject& go) {
    auto it = ExtensionMethod::CanvasGroupDict.find(id);
    if (it != ExtensionMethod::CanvasGroupDict.end()) {
        auto cached = it->second.lock();
        // An entry counts only while its group is alive and still sits on this object; otherwise
        // the object is searched again and the entry overwritten.
        if (!kestrel::IsNull(cached) && cached->gameObject() == &go) return cached;
    }
    auto group = go.GetComponent<CanvasGroup>();
    if (!group) group = go.AddComponent<CanvasGroup>();
    ExtensionMethod::CanvasGroupDict[id] = group;
    return group;
}

}  // namespace

std::shared_ptr<CanvasGroup> ExtensionMethod::GetCanvasGroup(kestrel::GameObject* target) {
    if (kestrel::IsNull(target))
        throw std::invalid_argument("ExtensionMethod.GetCanvasGroup: the target is missing");
    return Lookup(target->GetInstanceID(), *target);
}

std::shared_ptr<CanvasGroup> ExtensionMethod::GetCanvasGroup(kestrel::Component* target) {
    if (kestrel::IsNull(target) || !target->gameObject())
        throw std::invalid_argument("ExtensionMethod.GetCanvasGroup: the target is missing");
    // The key is the component's own id, so a component and its object have separate entries that
    // lead to the same group.
    return Lookup(target->GetInstanceID(), *target->gameObject());
}

kestrel::Tween ExtensionMethod::Fade(const std::shared_ptr<CanvasGroup>& group, float endValue,
                                     float duration) {
    return kestrel::DOFade(group.get(), endValue, duration);
}

int ExtensionMethod::ToInt(std::string_view text) {
    std::string_view s = kestrel::Trim(text);
    std::string_view digits = !s.empty() && (s.front() == '+' || s.front() == '-') ? s.substr(1) : s;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);  // from_chars takes no '+'; "+-1" stays refused
    if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits.front())))
        throw std::invalid_argument("ExtensionMethod.ToInt: not a whole number: " + Quote(text));
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it cannot use, so "12.5" ends at the point and "1e3"
    // at the e; both are refused here. A run of digits too long for long long is read to its end
    // and reaches the range check below.
    if (ec == std::errc::invalid_argument || end != s.data() + s.size())
        throw std::invalid_argument("ExtensionMethod.ToInt: not a whole number: " + Quote(text));
    if (ec == std::errc::result_out_of_range || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        throw std::out_of_range("ExtensionMethod.ToInt: beyond the int range: " + Quote(text));
    return static_cast<int>(v);
}

float ExtensionMethod::ToFloat(std::string_view text) {
    std::string_view s = kestrel::Trim(text);
    if (s == "NaN") return std::numeric_limits<float>::quiet_NaN();
    bool negative = !s.empty() && s.front() == '-';
    std::string_view body = !s.empty() && (s.front() == '+' || s.front() == '-') ? s.substr(1) : s;
    if (body == "Infinity")
        return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    // Only digits or a point may start the number: from_chars would also take "inf" and "nan".
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.'))
        throw std::invalid_argument("ExtensionMethod.ToFloat: not a number: " + Quote(text));
    // The sign is already off, so "-2e3" is read as 2000 and negated at the end, while "--1" was
    // refused above because its body starts with a minus.
    float v = 0.0f;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    if (ec == std::errc::invalid_argument || end != body.data() + body.size())
        throw std::invalid_argument("ExtensionMethod.ToFloat: not a number: " + Quote(text));
    if (ec == std::errc::result_out_of_range)
        throw std::out_of_range("ExtensionMethod.ToFloat: beyond the float range: " + Quote(text));
    return negative ? -v : v;
}

std::string ExtensionMethod::FloatText(double value, bool single) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    // A float is narrowed back first: 0.1f is written as "0.1", while its double value would need
    // "0.10000000149011612".
    auto r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value))
                    : std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::mt19937& ExtensionMethod::Random() {
    // Seeded once, on first use; RandomItem draws from this one engine.
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

}  // namespace ardenvale
