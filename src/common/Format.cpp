#include "common/Format.h"

#include <charconv>
#include <cmath>

namespace ardenvale {

// Fixed notation for decimal exponents from -4 to 14, scientific ("1E+20", "1E-05") outside,
// with the fewest digits that read back as the same value.
std::string ShortFloat(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0) return "0";
    char buf[128];
    auto sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, sci.ptr);
    auto e = s.find('e');
    int exp = std::stoi(s.substr(e + 1));
    if (exp >= -4 && exp < 15) {
        auto fix = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        return std::string(buf, fix.ptr);
    }
    std::string mantissa = s.substr(0, e);
    std::string digits = std::to_string(exp < 0 ? -exp : exp);
    if (digits.size() < 2) digits = "0" + digits;
    return mantissa + "E" + (exp < 0 ? "-" : "+") + digits;
}

}  // namespace ardenvale
