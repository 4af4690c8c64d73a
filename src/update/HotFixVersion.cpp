#include "update/HotFixVersion.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/AssetDataPath.h"
#include "engine/io/Digest.h"

namespace ardenvale {

namespace {

// N commas give N + 1 fields, and empty fields are kept: "a,b," yields "a", "b" and "". The
// caller's field-count checks rely on that. The views point into `line`, so they must not outlive
// its text.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

// '\n' is left out because lines are already split on it. '\r' is in, so a header "12,True\r" from
// a file with CRLF endings still parses.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool ParseBool(std::string_view field, bool& out) {
    while (!field.empty() && IsSpace(field.front()))
        field.remove_prefix(1);
    while (!field.empty() && IsSpace(field.back()))
        field.remove_suffix(1);
    // Just the field's letters are lowered, so `word` must be given in lower case. The field is
    // compared in place, without a copy.
    auto equalsNoCase = [&](std::string_view word) {
        if (field.size() != word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i) {
            char c = field[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != word[i]) return false;
        }
        return true;
    };
    if (equalsNoCase("true")) {
        out = true;
        return true;
    }
    if (equalsNoCase("false")) {
        out = false;
        return true;
    }
    // `out` is left as it was when the field is neither word.
    return false;
}

/// Decimal digits with an optional minus sign, nothing else, within T's range.
template <class T>
bool ParseDecimal(std::string_view field, T& out) {
    if (field.empty()) return false;
    const char* end = field.data() + field.size();
    auto [ptr, ec] = std::from_chars(field.data(), end, out);
    // Both tests are needed: from_chars reports success on "12\r" but stops at the '\r', so the
    // pointer check is what rejects it. A number too large for T fails through `ec`.
    return ec == std::errc() && ptr == end;
}

std::string Printable(std::string_view field) {
    std::string s;
    // Works on at most 40 bytes, so a damaged line cannot flood the message. The unsigned cast
    // below keeps UTF-8 bytes of 0x80 and up, which would be negative as signed char, from turning
    // into '?'.
    for (char c : field.substr(0, 40)) {
        if (c == '\r')
            s += "\\r";
        else if (static_cast<unsigned char>(c) < 0x20)
            s += '?';
        else
            s += c;
    }
    if (field.size() > 40) s += "...";
    return "\"" + s + "\"";
}

// Mirrors the reader's rules: a ',' would shift the later fields, a '\n' would cut the row in two,
// and an empty name or negative size would be refused on reading. An empty digest passes here and
// there.
void CheckWritable(const HotFixFile& file) {
    if (file.Name.empty()) throw std::invalid_argument("file list row with an empty name");
    if (file.Name.find_first_of(",\n") != std::string::npos)
        throw std::invalid_argument("file list row name " + Printable(file.Name) +
                                    " holds ',' or a line break");
    if (file.MD5.find_first_of(",\n") != std::string::npos)
        throw std::invalid_argument("file list row " + Printable(file.Name) +
                                    " has a digest with ',' or a line break");
    if (file.Size < 0)
        throw std::invalid_argument("file list row " + Printable(file.Name) + " has a negative size");
}

/// The shortest text of `value` with up to 15 significant digits and no trailing zeros.
std::string GeneralDecimal(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string s = buf;
    // Small fractions come out in exponent form, where the display wants a capital: 0.00001 gives
    // "1e-05", then "1E-05".
    for (char& c : s)
        if (c == 'e') c = 'E';
    return s;
}

/// `value` taken to `digits` decimals, halves to even, as the display computes it.
double RoundHalfEven(double value, int digits) {
    const double power = std::pow(10.0, digits);
    const double scaled = value * power;
    double rounded = std::round(scaled);  // halves away from zero
    // Exact ties are redone on half the value: 0.125 to two digits scales to 12.5, and 2 *
    // round(6.25) gives 12, so 0.12. For 0.375 it is 2 * round(18.75) = 38, so 0.38.
    if (std::fabs(scaled - std::trunc(scaled)) == 0.5) rounded = 2.0 * std::round(scaled / 2.0);
    return rounded / power;
}

/// "#0.00": the value read to 15 significant digits, then rounded half away from zero to two
/// decimals. For values of at least 1.
std::string FixedTwoDecimals(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", value);  // d.dddddddddddddde[+-]XX
    std::string text = buf;
    const size_t e = text.find('e');
    // Drops the '.' at index 1, leaving 15 digits whose decimal point is implied by `exponent`.
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    const int exponent = std::stoi(text.substr(e + 1));
    if (exponent < 0) {
        // Below 1: not reached by the callers; keep a plain rendering.
        std::snprintf(buf, sizeof buf, "%.2f", value);
        return buf;
    }
    const int keep = exponent + 3;  // integer digits plus two decimals
    if (keep < static_cast<int>(digits.size())) {
        // Rounding looks at the decimal digits, not the binary value: 1.005 gives
        // "100500000000000" with keep 3, the digit there is '5', and the result is "1.01".
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            int i = keep - 1;
            // Carries through trailing nines. For 9.999 the kept "999" becomes "000", the index
            // runs below zero and a '1' goes in front, giving "1000" and so "10.00".
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i >= 0)
                ++digits[i];
            else
                digits.insert(digits.begin(), '1');
        }
    } else {
        // Very large values have fewer digits than places to fill: exponent 13 needs 16, so one
        // zero is added to the 15.
        digits.append(keep - digits.size(), '0');
    }
    return digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
}

}  // namespace

bool HotFixFileMap::Add(HotFixFile file) {
    if (index_.count(file.Name) != 0) return false;
    // Must come before the push and the move: the old row count is the new row's position, and
    // `file.Name` is still intact.
    index_.emplace(file.Name, rows_.size());
    rows_.push_back(std::move(file));
    return true;
}

bool HotFixFileMap::Remove(const std::string& name) {
    auto it = index_.find(name);
    if (it == index_.end()) return false;
    // Copied out because erasing the index entry invalidates `it`.
    const size_t at = it->second;
    index_.erase(it);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
    // Rows behind the gap have moved up by one: after removing position 1 of 4, positions 2 and 3
    // become 1 and 2. Without this Find would return the wrong row. The cost is linear in the
    // number of rows.
    for (auto& [key, position] : index_)
        if (position > at) --position;
    return true;
}

const HotFixFile* HotFixFileMap::Find(const std::string& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &rows_[it->second];
}

HotFixFormatError::HotFixFormatError(int line, const std::string& problem)
    : std::runtime_error("file list line " + std::to_string(line) + ": " + problem), line_(line) {}

HotFixVersion HotFixFormat::ReadHotFixVersion(const std::vector<uint8_t>& bytes) {
    return ReadHotFixVersion(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

HotFixVersion HotFixFormat::ReadHotFixVersion(std::string_view text) {
    HotFixVersion version;
    bool haveHeader = false;
    int lineNumber = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) newline = text.size();
        std::string_view line = text.substr(start, newline - start);
        start = newline + 1;
        // Lists saved on systems that end lines with "\r\n" read the same.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++lineNumber;
        if (line.empty()) continue;

        const std::vector<std::string_view> fields = SplitFields(line);
        if (!haveHeader) {
            if (fields.size() != 2)
                throw HotFixFormatError(lineNumber, "the header needs 2 fields (version,full), found " +
                                                        std::to_string(fields.size()));
            if (!ParseDecimal(fields[0], version.ResVersion))
                throw HotFixFormatError(lineNumber,
                                        "version " + Printable(fields[0]) + " is not a decimal number");
            if (!ParseBool(fields[1], version.IsResFull))
                throw HotFixFormatError(lineNumber,
                                        "full flag " + Printable(fields[1]) + " is not True or False");
            haveHeader = true;
            continue;
        }

        if (fields.size() != 3 && fields.size() != 4)
            throw HotFixFormatError(lineNumber, "a row needs 3 or 4 fields (name,md5,size[,local]), found " +
                                                    std::to_string(fields.size()));
        HotFixFile file;
        file.Name = std::string(fields[0]);
        file.MD5 = std::string(fields[1]);
        if (file.Name.empty()) throw HotFixFormatError(lineNumber, "the name is empty");
        if (!ParseDecimal(fields[2], file.Size))
            throw HotFixFormatError(lineNumber, "size " + Printable(fields[2]) + " is not a decimal number");
        if (file.Size < 0)
            throw HotFixFormatError(lineNumber, "size " + Printable(fields[2]) + " is negative");
        if (fields.size() == 4 && !ParseBool(fields[3], file.Local))
            throw HotFixFormatError(lineNumber,
                                    "local flag " + Printable(fields[3]) + " is not True or False");
        const std::string name = file.Name;
        if (!version.ResFileByName.Add(std::move(file)))
            throw HotFixFormatError(lineNumber, "name " + Printable(name) + " is listed twice");
    }
    return version;
}

std::string HotFixFormat::HeaderLine(int resVersion, bool isResFull) {
    return std::to_string(resVersion) + (isResFull ? ",True\n" : ",False\n");
}

std::string HotFixFormat::RowLine(const HotFixFile& file, bool withLocal) {
    CheckWritable(file);
    std::string line = file.Name + "," + file.MD5 + "," + std::to_string(file.Size);
    // A false Local is expressed by leaving the field out, which reads back as false.
    if (withLocal && file.Local) line += ",True";
    line += "\n";
    return line;
}

std::string HotFixFormat::Write(const HotFixVersion& version, HotFixListStyle style) {
    const bool server = style == HotFixListStyle::Server;
    // Interim lists lose both IsResFull and the Local marks, so reading one back gives false for
    // them even if `version` had them set.
    std::string text = HeaderLine(version.ResVersion, server && version.IsResFull);
    for (const HotFixFile& file : version.ResFileByName)
        text += RowLine(file, server);
    return text;
}

std::string HotFixFormat::Md5Hex(std::span<const uint8_t> bytes) {
    return kestrel::Md5Hex(bytes);
}

std::string HotFixFormat::GetMd5ByString(const std::string& s) {
    std::string text = s;
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Appended after the lower-casing, so the suffix keeps its own case. Changing either step
    // changes every hashed name.
    text += AssetDataPath::ResObscur;
    return Md5Hex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string HotFixFormat::GetSizeString(double size) {
    // Written as a negation so that NaN, which fails every comparison, lands here with zero and
    // negative sizes.
    if (!(size > 0)) return "0B";  // also NaN
    if (size < 1024) return GeneralDecimal(size) + "B";
    if (size < 1048576) {
        // Single precision on purpose of the shown text: 1536 gives "1.5KB". The unit is chosen
        // before rounding, so 1048575 shows as "1024KB", not "1MB".
        const float kb = static_cast<float>(size) * (1.0f / 1024.0f);
        return GeneralDecimal(RoundHalfEven(kb, 2)) + "KB";
    }
    if (size < 1073741824) {
        const float mb = static_cast<float>(size) * (1.0f / 1048576.0f);
        return GeneralDecimal(RoundHalfEven(mb, 2)) + "MB";
    }
    // Must precede FixedTwoDecimals, which searches for an 'e' that the printed form of infinity
    // lacks.
    if (std::isinf(size)) return "\u221eGB";
    return FixedTwoDecimals(size / 1073741824.0) + "GB";
}

}  // namespace ardenvale
