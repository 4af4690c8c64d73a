#pragma once
// File lists of the hot update: the rows a resource version consists of, their text form (the
// version file on the server, in the package and on the device), and the hashed names and size texts
// the update shows and requests. Thread: any; nothing here touches the engine.
//
// Text form, UTF-8, lines separated by "\n":
//   <ResVersion>,<IsResFull>
//   <Name>,<MD5>,<Size>[,<Local>]
//   ...

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ardenvale {

/// One row of a file list.
struct HotFixFile {
    std::string Name;    // stored (hashed) file name; the key of the list
    std::string MD5;     // content digest text, compared as text
    int64_t Size = 0;    // bytes
    bool Local = false;  // needed before the game starts even with background downloading

    bool operator==(const HotFixFile&) const = default;
};

/// Rows by name, enumerated in the order they were added (the order of the list's lines).
class HotFixFileMap {
public:
    /// Adds the row; returns false and changes nothing when a row of that name exists.
    bool Add(HotFixFile file);
    /// Removes the row of that name, keeping the order of the others. False when there is none.
    bool Remove(const std::string& name);
    /// The row of that name, or null. Valid until the map changes.
    const HotFixFile* Find(const std::string& name) const;
    bool Contains(const std::string& name) const { return index_.count(name) != 0; }

    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    std::vector<HotFixFile>::const_iterator begin() const { return rows_.begin(); }
    std::vector<HotFixFile>::const_iterator end() const { return rows_.end(); }

    /// Same rows in the same order.
    bool operator==(const HotFixFileMap& other) const { return rows_ == other.rows_; }

private:
    std::vector<HotFixFile> rows_;
    std::unordered_map<std::string, size_t> index_;
};

/// A parsed file list.
struct HotFixVersion {
    HotFixFileMap ResFileByName;
    int ResVersion = 0;
    bool IsResFull = false;

    bool operator==(const HotFixVersion&) const = default;
};

/// A file list that cannot be read. The message names the line (1-based) and what is wrong.
class HotFixFormatError : public std::runtime_error {
public:
    HotFixFormatError(int line, const std::string& problem);
    int line() const { return line_; }

private:
    int line_;
};

/// Which rows a written list carries.
enum class HotFixListStyle {
    Server,   // header as given; a row gets its fourth field ",True" when Local, else three fields
    Interim,  // the client's own partial lists: header "<version>,False", rows of three fields
};

class HotFixFormat {
public:
    /// Parses a file list. One "\r" before a line's end is ignored, so "\r\n" line ends read as "\n".
    /// Empty lines are skipped (the first other line is the header); an empty
    /// input is version 0, not full, no rows. Booleans are "True" or "False" in any case with white
    /// space around them ignored; no other field is trimmed. Throws HotFixFormatError naming the line
    /// for a bad number, a missing or extra field, an empty name, a negative size, a bad boolean or a
    /// name listed twice.
    static HotFixVersion ReadHotFixVersion(const std::vector<uint8_t>& bytes);
    static HotFixVersion ReadHotFixVersion(std::string_view text);

    /// The text form of `version`, every line ending in "\n". Throws std::invalid_argument when a
    /// row's name is empty or a name or digest holds "," or "\n" (it could not be read back).
    static std::string Write(const HotFixVersion& version, HotFixListStyle style);
    /// One header line "<version>,<True|False>\n".
    static std::string HeaderLine(int resVersion, bool isResFull);
    /// One row line "<Name>,<MD5>,<Size>\n", or with ",True" before the "\n" when `withLocal` and the
    /// row is Local. Same argument checks as Write.
    static std::string RowLine(const HotFixFile& file, bool withLocal);

    /// 32 lower-case hexadecimal digits of the MD5 of the UTF-8 bytes of lower-case(`s`) +
    /// AssetDataPath::ResObscur. Only the ASCII letters are lower-cased; other characters stay.
    static std::string GetMd5ByString(const std::string& s);
    /// 32 lower-case hexadecimal digits of the MD5 of `bytes`.
    static std::string Md5Hex(std::span<const uint8_t> bytes);
    /// The name of the version file: GetMd5ByString("Version").
    static std::string VersionFileName() { return GetMd5ByString("Version"); }

    /// A byte count for display: "0B", "512B", "1.5KB", "1MB", "1.00GB".
    static std::string GetSizeString(double size);
};

}  // namespace ardenvale
