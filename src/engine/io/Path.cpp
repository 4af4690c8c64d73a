/*
 * Takes paths and file URLs apart and joins them purely as text, without consulting the file
 * system or resolving "." and "..". Only '/' separates directories. The name functions build on
 * FileName, and the URL functions share SchemeLength.
 */
#include "engine/io/Path.h"

#include <cctype>
#include <stdexcept>

#include "engine/core/Strings.h"

namespace kestrel {

namespace {

constexpr std::string_view kFileScheme = "file://";

/// Length of the scheme at the start of `text` (without its ':'), or 0 when there is none.
size_t SchemeLength(const std::string& text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
    for (size_t i = 1; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A single letter before the colon is not taken as a scheme, so "C:/x" stays a plain path.
        if (c == ':') return i >= 2 ? i : 0;
        // A '/' ends the search too, so "dir/a:b" has no scheme.
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

}  // namespace

std::string Path::Combine(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    // An absolute second part replaces the first: "/a" and "/b" give "/b".
    if (b.front() == '/') return b;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

std::string Path::FileName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Path::Extension(const std::string& path) {
    std::string name = FileName(path);
    size_t dot = name.rfind('.');
    // A leading dot belongs to the name, so ".profile" has no extension, while "a.tar.gz" has
    // ".gz".
    if (dot == std::string::npos || dot == 0) return "";
    return name.substr(dot);
}

std::string Path::FileNameWithoutExtension(const std::string& path) {
    std::string name = FileName(path);
    return name.substr(0, name.size() - Extension(name).size());
}

std::string Path::DirectoryName(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    // Keeps the root: "/a" gives "/", not the empty string that stands for no directory part.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string Path::ToFileUrl(const std::string& path) {
    return std::string(kFileScheme) + path;
}

bool Path::HasScheme(const std::string& text) {
    return SchemeLength(text) > 0;
}

// Text without a scheme is returned as it is, so plain paths may be passed too. Nothing is
// percent-decoded, which matches ToFileUrl adding only the prefix.
std::string Path::FromUrl(const std::string& url) {
    size_t n = SchemeLength(url);
    if (n == 0) return url;
    const std::string scheme = AsciiLower(url.substr(0, n));
    if (scheme != "file")
        throw std::invalid_argument("not a local file address: the scheme \"" + scheme +
                                    "\" does not name a file (only \"file://\" does)");
    if (url.compare(n, 3, "://") != 0)
        throw std::invalid_argument("malformed file address: \"file:\" must be followed by \"//\"");
    return url.substr(kFileScheme.size());
}

}  // namespace kestrel
