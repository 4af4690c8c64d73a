#pragma once
// Text operations on '/'-separated paths and on "file://" addresses. Nothing here touches the disk.

#include <string>

namespace kestrel {

class Path {
public:
    /// `a` and `b` joined by exactly one '/'. An absolute `b` (starting with '/') is returned as is;
    /// an empty part gives the other part.
    static std::string Combine(const std::string& a, const std::string& b);
    template <class... More>
    static std::string Combine(const std::string& a, const std::string& b, const More&... more) {
        return Combine(Combine(a, b), more...);
    }
    /// The last segment: "a/b/c.png" → "c.png"; a path ending in '/' gives "".
    static std::string FileName(const std::string& path);
    /// "a/b/c.png" → "c"; ".profile" → ".profile".
    static std::string FileNameWithoutExtension(const std::string& path);
    /// The extension of the last segment with its dot: "a/b.tar.gz" → ".gz"; none → "".
    /// A leading dot does not start an extension (".profile" → "").
    static std::string Extension(const std::string& path);
    /// Everything before the last segment, without the trailing '/': "a/b/c" → "a/b", "/c" → "/",
    /// "c" → "".
    static std::string DirectoryName(const std::string& path);

    /// "file://" + path (no encoding: the path is carried as written).
    static std::string ToFileUrl(const std::string& path);
    /// The plain path of an address: "file://" is removed ("file:///a/b" → "/a/b"; the scheme in any
    /// case, nothing decoded), and text without a scheme is already a path and returned as is. Any
    /// other scheme ("http:", "jar:", ...) and a "file:" without "//" throw std::invalid_argument
    /// naming the scheme only (the rest of an address may carry keys). A scheme is two or more
    /// letters, digits, '+', '-' or '.' (starting with a letter) followed by ':'; write "./name" for a
    /// relative file whose name looks like one.
    static std::string FromUrl(const std::string& url);
    /// True when the text starts with a scheme (see FromUrl), "file://" included.
    static bool HasScheme(const std::string& text);
};

}  // namespace kestrel
