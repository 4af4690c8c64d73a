/*
 * Turns a caller's relative name into a file path by string work alone: a check that stops at the
 * first broken rule, then a join to the resources directory.
 */
#include "engine/assets/detail/ResourcePath.h"

#include "engine/core/Application.h"

namespace kestrel::detail {

bool IsSafeResourcePath(const std::string& path, std::string& why) {
    if (path.empty()) {
        why = "the path is empty";
        return false;
    }
    if (path.front() == '/') {
        why = "absolute paths are not allowed";
        return false;
    }
    if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) {
        why = "backslashes and NUL bytes are not allowed";
        return false;
    }
    size_t start = 0;
    // Compares whole parts, so "a/../b" fails at its second part while "a..b" passes; the last
    // part, with no slash after it, is still checked before the break.
    while (true) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            why = "\"..\" is not allowed";
            return false;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // `why` is left as it was on success.
    return true;
}

std::string ResourceFile(const std::string& path, const std::string& extension, std::string& why) {
    if (!IsSafeResourcePath(path, why)) return {};
    if (Application::resourcesPath.empty()) {
        why = "Application::resourcesPath is not set";
        return {};
    }
    std::string base = Application::resourcesPath;
    // back() needs the non-empty string ensured above; "res" and "res/" both become "res/".
    if (base.back() != '/') base += '/';
    return base + path + extension;
}

}  // namespace kestrel::detail
