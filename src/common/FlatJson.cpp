/*
 * Copies one quoted string value out of a JSON text by plain text search, without parsing its
 * structure.
 */
#include "common/FlatJson.h"

namespace ardenvale {

std::string GetJson(const std::string& sFind, const std::string& sJson) {
    const std::string opening = "\"" + sFind + "\":\"";
    size_t start = sJson.find(opening);
    if (start == std::string::npos) return "";
    start += opening.size();
    size_t end = sJson.find('"', start);
    if (end == std::string::npos) return "";

    std::string value;
    value.reserve(end - start);
    for (size_t i = start; i < end; ++i) {
        // Only this pair is unescaped: a\/b yields a/b, while \n stays as two characters.
        if (sJson[i] == '\\' && i + 1 < end && sJson[i + 1] == '/') {
            value.push_back('/');
            ++i;
        } else {
            value.push_back(sJson[i]);
        }
    }
    return value;
}

}  // namespace ardenvale
