#pragma once
// Checks a resource path given by a caller (possibly from outside input) before it is joined to
// the resources directory.

#include <string>

namespace kestrel::detail {

/// True for a relative path of "/"-separated names with no ".." part, no backslash and no NUL
/// byte. Otherwise false with the reason in `why`.
bool IsSafeResourcePath(const std::string& path, std::string& why);

/// `<Application::resourcesPath>/<path><extension>` for a safe path; empty with the reason in
/// `why` when the path is unsafe or the resources directory is not set.
std::string ResourceFile(const std::string& path, const std::string& extension, std::string& why);

}  // namespace kestrel::detail
