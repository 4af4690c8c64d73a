// Plain library types the scripts use beside the engine's: typed lists, a text builder, dates and
// times, directory and file information, a small XML parser, and the garbage collector.
//
// - List_int / List_float / List_string: `List_int()` or `List_int({1, 2})`; Add, Insert, RemoveAt,
//   Remove, Contains, IndexOf, Clear, Count, Get(i) and Set(i, v) with 0-based indices (an index
//   outside 0 .. Count-1 is an error), ToTable().
// - StringBuilder: Append(text or number), AppendLine, Insert, Remove, Replace, Clear, Length,
//   ToString(); there is no character indexer.
// - DateTime: local wall-clock time to the millisecond. DateTime.Now, DateTime.UtcNow,
//   DateTime(y, m, d [, h, mi, s]); Year ... Millisecond, DayOfWeek (0 Sunday), DayOfYear, Ticks
//   (100 ns since 0001-01-01), AddSeconds/AddMinutes/AddHours/AddDays, Subtract(other) in seconds,
//   ToString([format]) with yyyy MM dd HH mm ss fff; comparisons with == and <.
// - DirectoryInfo(path) / FileInfo(path): Name, FullName, Exists, Extension, Length (files), Parent
//   / Directory, Create, Delete, GetFiles, GetDirectories. Failures of the file system are errors
//   naming the path; access-control members do not exist.
// - SecurityParser: LoadXml(text) then ToXml() gives the root SecurityElement (Tag, Text,
//   Attributes, Children, Attribute(name), SearchForChildByTag(tag)). Bad XML is an error naming
//   the offset. Documents are limited to kMaxXmlBytes.
// - GC.Collect(): a full collection of the script heap; GC.GetTotalMemory() its size in bytes.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <pugixml.hpp>

#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

using lua::ClassBuilder;

namespace {

// Gives scripts small value and utility classes built on the standard library, pugixml and the Lua
// API. The types and helpers in the unnamed namespace do the work, and ExportScriptSupport binds
// them, mostly through short lambdas. Bad arguments and failed operations are reported by
// throwing, with the message built where the problem is found. Dates are a single millisecond
// count that is split into fields on demand, file objects hold only a path and ask the disk at
// each access, and XML is copied into a tree of its own. ScriptList is the vector behind the typed
// lists.
template <class T>
struct ScriptList {
    std::vector<T> items;

    // Turns a script's index into a checked position, and what names the calling method in the
    // error.
    size_t Index(int i, const char* what) const {
        // The size is made signed before 1 is taken off, so an empty list reports "0..-1" rather
        // than a huge wrapped number.
        if (i < 0 || static_cast<size_t>(i) >= items.size())
            throw std::out_of_range(std::string(what) + ": index " + std::to_string(i) + " is outside 0.." +
                                    std::to_string(static_cast<long long>(items.size()) - 1));
        return static_cast<size_t>(i);
    }
};

// Binds one ScriptList instantiation under its script name. Get and ToTable return copies, so
// changing the returned table leaves the list alone.
template <class T>
void ExportList(lua_State* L, const char* name) {
    using Li = ScriptList<T>;
    ClassBuilder<Li>(L, name)
        .Constructor([] { return Li{}; }, [](std::vector<T> v) { return Li{std::move(v)}; })
        .Property("Count", [](Li& l) { return static_cast<int>(l.items.size()); })
        .Method("Add", [](Li& l, T v) { l.items.push_back(std::move(v)); })
        .Method("Insert",
                [](Li& l, int i, T v) {
                    // Inserting at Count is allowed and appends, so a list of three accepts 0 to
                    // 3. Index alone would refuse 3.
                    if (i != static_cast<int>(l.items.size())) l.Index(i, "Insert");
                    l.items.insert(l.items.begin() + i, std::move(v));
                })
        .Method("RemoveAt", [](Li& l, int i) { l.items.erase(l.items.begin() + l.Index(i, "RemoveAt")); })
        .Method("Remove",
                [](Li& l, T v) {
                    // Only the first equal element goes. Floats are compared exactly, so a value
                    // that differs by rounding is not found.
                    auto it = std::find(l.items.begin(), l.items.end(), v);
                    if (it == l.items.end()) return false;
                    l.items.erase(it);
                    return true;
                })
        .Method("Contains",
                [](Li& l, T v) { return std::find(l.items.begin(), l.items.end(), v) != l.items.end(); })
        .Method("IndexOf",
                [](Li& l, T v) {
                    // A missing value gives -1, which cannot be mistaken for a 0-based index.
                    auto it = std::find(l.items.begin(), l.items.end(), v);
                    return it == l.items.end() ? -1 : static_cast<int>(it - l.items.begin());
                })
        .Method("Clear", [](Li& l) { l.items.clear(); })
        .Method("Get", [](Li& l, int i) { return l.items[l.Index(i, "Get")]; })
        .Method("Set", [](Li& l, int i, T v) { l.items[l.Index(i, "Set")] = std::move(v); })
        .Method("ToTable", [](Li& l) { return l.items; });
}

// Shared, so that Append can return the builder itself for chaining.
struct StringBuilder : std::enable_shared_from_this<StringBuilder> {
    StringBuilder() = default;
    explicit StringBuilder(std::string t) : text(std::move(t)) {}
    std::string text;
};

// Converts any Lua value to text as Lua's tostring does, including a __tostring metamethod. The
// stack is left as it was found.
std::string TextOf(lua_State* L, int index) {
    size_t n = 0;
    const char* s = luaL_tolstring(L, index, &n);
    // The characters belong to the string on the Lua stack, so they are copied before the pop.
    // Passing the length keeps embedded zero bytes.
    std::string out(s, n);
    lua_pop(L, 1);
    return out;
}

// Dates: milliseconds of wall-clock time since 1970-01-01 00:00 (local time for Now).
struct DateTime {
    // No time zone is stored, so comparisons and Subtract treat local and UTC values as plain
    // numbers.
    int64_t ms = 0;
};

using Days = std::chrono::sys_days;

// Builds a date from calendar fields or throws, so impossible dates are refused rather than rolled
// over into the next month.
DateTime Make(int y, int m, int d, int h, int mi, int s, int ms) {
    using namespace std::chrono;
    year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    // The ok() test knows month lengths and leap years: 2023-02-29 fails and 2024-02-29 passes. A
    // seconds value of 60 is refused.
    if (y < 1 || y > 9999 || !ymd.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || ms < 0 ||
        ms > 999)
        throw std::invalid_argument("DateTime: " + std::to_string(y) + "-" + std::to_string(m) + "-" +
                                    std::to_string(d) + " " + std::to_string(h) + ":" + std::to_string(mi) +
                                    ":" + std::to_string(s) + " is not a valid date and time");
    // Whole days since 1970-01-01, negative before it. For 1970-01-02 01:02:03, days is 1, the
    // hours make 25, the minutes 1502, and the result is 90123000 ms.
    int64_t days = Days(ymd).time_since_epoch().count();
    return {((days * 24 + h) * 60 + mi) * 60000 + s * 1000 + ms};
}

// The calendar view of a DateTime, computed afresh at each property read and never stored.
struct Fields {
    int year, month, day, hour, minute, second, millisecond, dayOfWeek, dayOfYear;
};

// The inverse of Make, which also derives the day of the week and the day of the year.
Fields FieldsOf(DateTime t) {
    using namespace std::chrono;
    // Division has to round down, not toward zero, for times before 1970. For ms = -1 this gives
    // day -1 and a rest of 86399999, which is 23:59:59.999 on 1969-12-31.
    int64_t days = t.ms >= 0 ? t.ms / 86400000 : -((-t.ms + 86399999) / 86400000);
    int64_t rest = t.ms - days * 86400000;
    sys_days sd{std::chrono::days{days}};
    year_month_day ymd{sd};
    weekday wd{sd};
    // The distance from 1 January is 0 on that day, so 1 is added to count from 1.
    int doy = static_cast<int>((sd - sys_days{ymd.year() / January / 1}).count()) + 1;
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(rest / 3600000),
            static_cast<int>(rest / 60000 % 60),
            static_cast<int>(rest / 1000 % 60),
            static_cast<int>(rest % 1000),
            static_cast<int>(wd.c_encoding()),
            doy};
}

// Reads the system clock once, so the local and UTC forms differ only by the offset added at the
// end.
DateTime Now(bool utc) {
    using namespace std::chrono;
    auto now = system_clock::now();
    int64_t ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    if (utc) return {ms};
    std::time_t secs = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    // Shifting the count by the current UTC offset, daylight saving included, lets FieldsOf
    // produce local fields without knowing the zone. An offset of 3600 s adds 3600000 ms.
    return {ms + static_cast<int64_t>(local.tm_gmtoff) * 1000};
}

// Pads with leading zeros and never cuts: 7 at width 2 gives "07", and 123 at width 2 stays "123".
std::string Pad(int v, int width) {
    std::string s = std::to_string(v);
    return s.size() >= static_cast<size_t>(width) ? s : std::string(width - s.size(), '0') + s;
}

// Scans the pattern from left to right, replacing known tokens and copying other characters one at
// a time. The pattern "dd/MM" on 5 March gives "05/03".
std::string Format(DateTime t, const std::string& format) {
    Fields f = FieldsOf(t);
    std::string out;
    for (size_t i = 0; i < format.size();) {
        // Moves i past the token only on a match, so a failed try leaves the position for the next
        // token in the chain.
        auto take = [&](const char* token) {
            size_t n = std::char_traits<char>::length(token);
            // Near the end, compare sees only the characters that remain, so a cut-off token such
            // as a final "yy" does not match and is copied as it stands.
            if (format.compare(i, n, token) != 0) return false;
            i += n;
            return true;
        };
        if (take("yyyy"))
            out += Pad(f.year, 4);
        else if (take("MM"))
            out += Pad(f.month, 2);
        else if (take("dd"))
            out += Pad(f.day, 2);
        else if (take("HH"))
            out += Pad(f.hour, 2);
        else if (take("mm"))
            out += Pad(f.minute, 2);
        else if (take("ss"))
            out += Pad(f.second, 2);
        else if (take("fff"))
            out += Pad(f.millisecond, 3);
        else
            out += format[i++];
    }
    return out;
}

// Shared by the four Add methods, which scale their unit to milliseconds. The range test is
// written as a negation so that NaN, for which both comparisons are false, is refused before the
// cast to an integer.
DateTime AddMs(DateTime t, double ms) {
    double v = static_cast<double>(t.ms) + ms;
    // Year 1 .. 9999, as dates are made.
    if (!(v >= -62135596800000.0 && v <= 253402300799999.0))
        throw std::out_of_range("DateTime: the result is outside the years 1 to 9999");
    // The cast drops any fraction of a millisecond.
    return {static_cast<int64_t>(v)};
}

namespace fs = std::filesystem;

// Holds the path as given. Nothing is checked when it is made, so it may name a directory that
// does not exist yet.
struct DirectoryInfo {
    fs::path path;
};
struct FileInfo {
    fs::path path;
};

// Makes a path absolute against the current directory, then resolves "." and ".." by text alone:
// "/a/b/../c" becomes "/a/c". If the absolute form cannot be found, the path comes back unchanged.
fs::path Full(const fs::path& p) {
    std::error_code ec;
    fs::path out = fs::absolute(p, ec);
    return ec ? p : out.lexically_normal();
}

// Call it only with an error set, because the message text comes from ec.
[[noreturn]] void FsError(const char* what, const fs::path& p, const std::error_code& ec) {
    throw std::runtime_error(std::string(what) + ": " + p.string() + ": " + ec.message());
}

// Lists one level of a directory without descending. Info selects the object to build, and files
// selects which kind of entry is kept, so the two arguments must agree.
template <class Info>
std::vector<Info> Entries(const DirectoryInfo& d, bool files) {
    std::error_code ec;
    std::vector<Info> out;
    fs::directory_iterator it(d.path, ec), end;
    // A missing or unreadable directory fails here, under the name of the method the script
    // called.
    if (ec) FsError(files ? "DirectoryInfo.GetFiles" : "DirectoryInfo.GetDirectories", d.path, ec);
    for (; it != end; it.increment(ec)) {
        if (ec) FsError("DirectoryInfo", d.path, ec);
        std::error_code kind;
        bool isDir = it->is_directory(kind);
        // Everything that is not a directory counts as a file. An entry whose type cannot be read
        // is left out instead of failing the whole listing.
        if (!kind && isDir != files) out.push_back(Info{it->path()});
    }
    // Directory iteration has no defined order, so sorting by path gives scripts a repeatable one.
    std::sort(out.begin(), out.end(), [](const Info& a, const Info& b) { return a.path < b.path; });
    return out;
}

// XML: a parsed element tree, copied out of the document.
constexpr size_t kMaxXmlBytes = size_t{16} << 20;
// Bounds the recursion in Convert, and so its use of the call stack. The byte limit alone would
// not, since a small document can nest very deeply.
constexpr int kMaxXmlDepth = 256;

// Children are shared pointers, so a script can keep one element after the parser and the parent
// are gone.
struct SecurityElement {
    std::string Tag;
    std::string Text;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::shared_ptr<SecurityElement>> Children;
};

// Copies a pugixml node and its descendants into SecurityElements, because the nodes die with the
// document at the end of LoadXml.
std::shared_ptr<SecurityElement> Convert(const pugi::xml_node& node, int depth) {
    // The root is depth 0, so an element at depth 256 is accepted and one at 257 is refused.
    if (depth > kMaxXmlDepth) throw std::invalid_argument("SecurityParser: elements nested too deeply");
    auto e = std::make_shared<SecurityElement>();
    e->Tag = node.name();
    for (const auto& a : node.attributes())
        e->attributes.emplace_back(a.name(), a.value());
    for (const auto& child : node.children()) {
        // Text and CDATA pieces are joined in document order and their places among the children
        // are lost: <a>x<b/>y</a> gives Text "xy" and one child. Other node kinds, such as
        // comments, are skipped.
        if (child.type() == pugi::node_element)
            e->Children.push_back(Convert(child, depth + 1));
        else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            e->Text += child.value();
    }
    return e;
}

// Holds the last tree loaded successfully. Loading another document replaces root, while elements
// a script already holds stay alive.
struct SecurityParser {
    std::shared_ptr<SecurityElement> root;
    void LoadXml(const std::string& text) {
        // Checked before parsing, so an oversized document costs no parsing work or memory.
        if (text.size() > kMaxXmlBytes)
            throw std::invalid_argument("SecurityParser.LoadXml: the document is larger than " +
                                        std::to_string(kMaxXmlBytes) + " bytes");
        pugi::xml_document doc;
        pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
        if (!r)
            throw std::invalid_argument(std::string("SecurityParser.LoadXml: ") + r.description() +
                                        " at offset " + std::to_string(r.offset));
        pugi::xml_node element = doc.document_element();
        if (!element) throw std::invalid_argument("SecurityParser.LoadXml: the document has no element");
        // Assigned last, so if any step above throws, Convert included, the earlier tree stays in
        // place.
        root = Convert(element, 0);
    }
};

}  // namespace

// The entry point that registers every class of this group in the given Lua state.
void ExportScriptSupport(lua_State* L) {
    // Each element type needs its own class, since ScriptList<T> is a separate C++ type for each
    // T.
    ExportList<int>(L, "List_int");
    ExportList<float>(L, "List_float");
    ExportList<std::string>(L, "List_string");

    // Both constructors use make_shared, which the enable_shared_from_this base relies on.
    ClassBuilder<StringBuilder>(L, "StringBuilder")
        .Constructor([] { return std::make_shared<StringBuilder>(); },
                     [](const std::string& s) { return std::make_shared<StringBuilder>(s); })
        .Property("Length", [](StringBuilder& b) { return static_cast<int>(b.text.size()); })
        .Method("Append",
                [](StringBuilder& b, lua_State* L) {
                    // The argument is read straight from stack position 2, so TextOf can accept
                    // text, numbers or any other value without an overload for each.
                    b.text += TextOf(L, 2);
                    // Drops the argument and leaves only the builder on the stack before the
                    // return.
                    lua_settop(L, 1);
                    return &b;
                })
        .Method(
            "AppendLine", [](StringBuilder& b) { b.text += "\n"; },
            [](StringBuilder& b, const std::string& s) { b.text += s + "\n"; })
        .Method("Insert",
                [](StringBuilder& b, int at, const std::string& s) {
                    // An index equal to the length is allowed and appends. Positions count bytes,
                    // not characters.
                    if (at < 0 || static_cast<size_t>(at) > b.text.size())
                        throw std::out_of_range("StringBuilder.Insert: index " + std::to_string(at) +
                                                " is outside the text");
                    b.text.insert(static_cast<size_t>(at), s);
                })
        .Method("Remove",
                [](StringBuilder& b, int at, int count) {
                    // The negative tests come first, and the sum is taken as size_t, so two large
                    // ints cannot overflow and slip past the check.
                    if (at < 0 || count < 0 ||
                        static_cast<size_t>(at) + static_cast<size_t>(count) > b.text.size())
                        throw std::out_of_range("StringBuilder.Remove: the range is outside the text");
                    b.text.erase(static_cast<size_t>(at), static_cast<size_t>(count));
                })
        .Method("Replace",
                [](StringBuilder& b, const std::string& from, const std::string& to) {
                    // An empty search text would match at every position and the loop would never
                    // end.
                    if (from.empty())
                        throw std::invalid_argument("StringBuilder.Replace: empty text to replace");
                    // The search resumes after the inserted text, so a replacement containing the
                    // searched text is not matched again: "a" to "aa" turns "aba" into "aabaa".
                    for (size_t at = b.text.find(from); at != std::string::npos;
                         at = b.text.find(from, at + to.size()))
                        b.text.replace(at, from.size(), to);
                })
        .Method("Clear", [](StringBuilder& b) { b.text.clear(); })
        .Method("ToString", [](StringBuilder& b) { return b.text; })
        .Meta("__tostring", [](StringBuilder& b) { return b.text; });

    using DT = DateTime;
    // Methods that change a date return a new one and leave the original alone. Ticks first moves
    // the origin from 1970 to year 1, then multiplies by 10000, the number of 100 ns units in a
    // millisecond.
    ClassBuilder<DT>(L, "DateTime")
        .Constructor([](int y, int m, int d) { return Make(y, m, d, 0, 0, 0, 0); },
                     [](int y, int m, int d, int h, int mi, int s) { return Make(y, m, d, h, mi, s, 0); })
        .StaticProperty("Now", [] { return Now(false); })
        .StaticProperty("UtcNow", [] { return Now(true); })
        .Property("Year", [](DT& t) { return FieldsOf(t).year; })
        .Property("Month", [](DT& t) { return FieldsOf(t).month; })
        .Property("Day", [](DT& t) { return FieldsOf(t).day; })
        .Property("Hour", [](DT& t) { return FieldsOf(t).hour; })
        .Property("Minute", [](DT& t) { return FieldsOf(t).minute; })
        .Property("Second", [](DT& t) { return FieldsOf(t).second; })
        .Property("Millisecond", [](DT& t) { return FieldsOf(t).millisecond; })
        .Property("DayOfWeek", [](DT& t) { return FieldsOf(t).dayOfWeek; })
        .Property("DayOfYear", [](DT& t) { return FieldsOf(t).dayOfYear; })
        .Property("Ticks", [](DT& t) { return (t.ms + int64_t{62135596800000}) * 10000; })
        .Method("AddSeconds", [](DT& t, double v) { return AddMs(t, v * 1000); })
        .Method("AddMinutes", [](DT& t, double v) { return AddMs(t, v * 60000); })
        .Method("AddHours", [](DT& t, double v) { return AddMs(t, v * 3600000); })
        .Method("AddDays", [](DT& t, double v) { return AddMs(t, v * 86400000); })
        .Method("Subtract", [](DT& t, const DT& o) { return static_cast<double>(t.ms - o.ms) / 1000.0; })
        .Method(
            "ToString", [](DT& t) { return Format(t, "yyyy-MM-dd HH:mm:ss"); },
            [](DT& t, const std::string& f) { return Format(t, f); })
        .Meta("__eq", [](const DT& a, const DT& b) { return a.ms == b.ms; })
        .Meta("__lt", [](const DT& a, const DT& b) { return a.ms < b.ms; })
        .Meta("__le", [](const DT& a, const DT& b) { return a.ms <= b.ms; })
        .Meta("__tostring", [](DT& t) { return Format(t, "yyyy-MM-dd HH:mm:ss"); });

    // Name, FullName and Parent work on the absolute path, while disk operations use the path as
    // given.
    ClassBuilder<DirectoryInfo>(L, "DirectoryInfo")
        .Constructor([](const std::string& p) { return DirectoryInfo{fs::path(p)}; })
        .Property("Name", [](DirectoryInfo& d) { return Full(d.path).filename().string(); })
        .Property("FullName", [](DirectoryInfo& d) { return Full(d.path).string(); })
        .Property("Exists",
                  [](DirectoryInfo& d) {
                      // The error code form keeps this from throwing; a path that cannot be
                      // examined reads as false.
                      std::error_code ec;
                      return fs::is_directory(d.path, ec);
                  })
        .Property("Parent",
                  [](DirectoryInfo& d) -> std::optional<DirectoryInfo> {
                      fs::path full = Full(d.path);
                      // The parent of a root is the root itself, so without this test a script
                      // walking upwards would never reach an end.
                      if (full == full.root_path()) return std::nullopt;
                      return DirectoryInfo{full.parent_path()};
                  })
        .Method("Create",
                [](DirectoryInfo& d) {
                    std::error_code ec;
                    // Missing parents are created too, and a directory that already exists is not
                    // an error.
                    fs::create_directories(d.path, ec);
                    if (ec) FsError("DirectoryInfo.Create", d.path, ec);
                })
        .Method(
            "Delete",
            [](DirectoryInfo& d) {
                std::error_code ec;
                // Without the recursive flag a directory must be empty. A path that does not exist
                // is no error, since there is nothing to remove.
                fs::remove(d.path, ec);
                if (ec) FsError("DirectoryInfo.Delete", d.path, ec);
            },
            [](DirectoryInfo& d, bool recursive) {
                std::error_code ec;
                // True deletes the directory with everything below it; false behaves like the
                // overload without an argument.
                if (recursive)
                    fs::remove_all(d.path, ec);
                else
                    fs::remove(d.path, ec);
                if (ec) FsError("DirectoryInfo.Delete", d.path, ec);
            })
        .Method("GetFiles", [](DirectoryInfo& d) { return Entries<FileInfo>(d, true); })
        .Method("GetDirectories", [](DirectoryInfo& d) { return Entries<DirectoryInfo>(d, false); });

    // Name and Extension are taken from the path text, so they work for files that do not exist.
    ClassBuilder<FileInfo>(L, "FileInfo")
        .Constructor([](const std::string& p) { return FileInfo{fs::path(p)}; })
        .Property("Name", [](FileInfo& f) { return f.path.filename().string(); })
        .Property("FullName", [](FileInfo& f) { return Full(f.path).string(); })
        .Property("Extension", [](FileInfo& f) { return f.path.extension().string(); })
        .Property("Exists",
                  [](FileInfo& f) {
                      std::error_code ec;
                      return fs::is_regular_file(f.path, ec);
                  })
        .Property("Length",
                  [](FileInfo& f) {
                      std::error_code ec;
                      // On failure the returned number is meaningless, so ec has to be tested
                      // before n is used.
                      auto n = fs::file_size(f.path, ec);
                      if (ec) FsError("FileInfo.Length", f.path, ec);
                      return static_cast<int64_t>(n);
                  })
        .Property("Directory", [](FileInfo& f) { return DirectoryInfo{Full(f.path).parent_path()}; })
        .Property("DirectoryName", [](FileInfo& f) { return Full(f.path).parent_path().string(); })
        .Method("Delete", [](FileInfo& f) {
            std::error_code ec;
            // Deleting a file that is already gone succeeds quietly.
            fs::remove(f.path, ec);
            if (ec) FsError("FileInfo.Delete", f.path, ec);
        });

    // Scripts get a read-only view: no member here has a setter.
    ClassBuilder<SecurityElement>(L, "SecurityElement")
        .ReadOnly("Tag", &SecurityElement::Tag)
        .ReadOnly("Text", &SecurityElement::Text)
        .ReadOnly("Children", &SecurityElement::Children)
        .Property("Attributes",
                  [](SecurityElement& e, lua_State* L) {
                      // A new table is built at each read, so changes a script makes to it do not
                      // reach the element. If a name occurs twice, the later value stays in the
                      // table, while Attribute returns the first.
                      lua_createtable(L, 0, static_cast<int>(e.attributes.size()));
                      for (const auto& [k, v] : e.attributes) {
                          lua_pushlstring(L, v.data(), v.size());
                          lua_setfield(L, -2, k.c_str());
                      }
                      return lua::LuaRef::At(L, -1);
                  })
        .Method("Attribute",
                [](SecurityElement& e, const std::string& name) -> std::optional<std::string> {
                    for (const auto& [k, v] : e.attributes)
                        if (k == name) return v;
                    return std::nullopt;
                })
        .Method("SearchForChildByTag",
                [](SecurityElement& e, const std::string& tag) -> std::shared_ptr<SecurityElement> {
                    // Looks at direct children only and returns the first match, or null if there
                    // is none.
                    for (const auto& c : e.Children)
                        if (c->Tag == tag) return c;
                    return nullptr;
                });
    // ToXml returns the tree itself, not text, and a null pointer until a LoadXml has succeeded.
    ClassBuilder<SecurityParser>(L, "SecurityParser")
        .Constructor([] { return std::make_shared<SecurityParser>(); })
        .Method("LoadXml", &SecurityParser::LoadXml)
        .Method("ToXml", [](SecurityParser& p) { return p.root; });

    // An empty type that serves only as a name for the two static functions.
    struct GC {};
    ClassBuilder<GC>(L, "GC")
        .Static("Collect", [](lua_State* L) { lua_gc(L, LUA_GCCOLLECT); })
        .Static("GetTotalMemory", [](lua_State* L) {
            // Lua reports the size in two parts, whole kilobytes and the remaining bytes: 3 and
            // 100 give 3172. Widening before the multiplication keeps a large heap from
            // overflowing an int.
            return static_cast<int64_t>(lua_gc(L, LUA_GCCOUNT)) * 1024 + lua_gc(L, LUA_GCCOUNTB);
        });
}

}  // namespace ardenvale::bindings
