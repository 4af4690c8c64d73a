/*
 * Reads two kinds of text answers without keeping any state: a "code,text,Base64" line and the
 * JSON of a picture check. The JSON is not parsed as a tree but searched for fixed member names,
 * so it must be written without spaces around the colons. ParseGetAnswer reports malformed text by
 * throwing, while PhotoInspectJudge logs a missing or nonzero error code and answers false, the
 * same answer as for a picture under the thresholds.
 */
#include "net/detail/WebAnswers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

#include "engine/core/Log.h"
#include "net/detail/Digest.h"

namespace ardenvale::detail {

namespace {

constexpr int kMinConfidence = 10;

/// The number after `pos`, up to the next comma or closing brace (or the end); 0 when it does not
/// parse. A member that ends its object is followed by "}" rather than ",".
int NumberAt(const std::string& text, size_t pos) {
    size_t end = text.find_first_of(",}", pos);
    if (end == std::string::npos) end = text.size();
    return ParseInt(std::string_view(text).substr(pos, end - pos)).value_or(0);
}

}  // namespace

std::optional<int> ParseInt(std::string_view s) {
    // The cast is needed because isspace is undefined for negative values, which a plain char may
    // hold for bytes above 127.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    // from_chars accepts a leading minus but not a plus, so the plus is removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A number too large for int sets ec, and trailing text as in "12x" leaves ptr short of the
    // end; both give nullopt.
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

GetAnswer ParseGetAnswer(const std::string& text) {
    GetAnswer answer;
    const size_t first = text.find(',');
    // Text without a comma is not an error: it gives code 0 and no bytes, even if it is a bare
    // number.
    if (first == std::string::npos) return answer;
    std::optional<int> code = ParseInt(std::string_view(text).substr(0, first));
    if (!code) throw std::invalid_argument("the answer does not begin with a code");
    answer.code = *code;
    const size_t second = text.find(',', first + 1);
    if (second == std::string::npos) return answer;
    // What stands between the two commas is skipped: "7,ok,QUJD" gives code 7 and the three bytes
    // "ABC". Nothing after the second comma gives empty bytes.
    std::optional<Bytes> bytes = Base64Decode(std::string_view(text).substr(second + 1));
    if (!bytes) throw std::invalid_argument("the data after the second comma is not Base64");
    answer.bytes = std::move(*bytes);
    return answer;
}

bool PhotoInspectJudge(const std::string& content, int inspect) {
    static const std::string kErrorCode = "\"errorcode\":";
    static const std::string kTagName = "\"tag_name\":\"";
    static const std::string kConfidence = "\"tag_confidence\":";

    const size_t errorAt = content.find(kErrorCode);
    if (errorAt == std::string::npos) {
        kestrel::Debug::LogError("Kestrel.PhotoManager_Sex.SexEnd:云端报错\n" + content);
        return false;
    }
    if (NumberAt(content, errorAt + kErrorCode.size()) != 0) {
        kestrel::Debug::LogError("Kestrel.PhotoManager_Sex.SexEnd:云端读图失败\n" + content);
        return false;
    }

    const std::vector<std::string>& tags = inspect == 2 ? kPhotoInspectBloods : kPhotoInspectSexs;
    // Runs parallel to tags, so a tag that the answer does not mention keeps confidence 0.
    std::vector<int> confidence(tags.size(), 0);
    size_t pos = 0;
    while ((pos = content.find(kTagName, pos)) != std::string::npos) {
        pos += kTagName.size();
        const size_t close = content.find('"', pos);
        if (close == std::string::npos) break;
        const std::string name = content.substr(pos, close - pos);
        // Moving past the closing quote makes the search for the confidence start after the name
        // and lets the loop advance even when the tag is not in the list.
        pos = close + 1;
        auto it = std::find(tags.begin(), tags.end(), name);
        if (it == tags.end()) continue;
        const size_t at = content.find(kConfidence, pos);
        if (at == std::string::npos) continue;
        const int value = NumberAt(content, at + kConfidence.size());
        // Values under 10 are dropped, so a tag's confidence is either 0 or at least 10. If a tag
        // occurs twice, the later value that reaches 10 wins.
        if (value >= kMinConfidence) confidence[static_cast<size_t>(it - tags.begin())] = value;
    }
    auto of = [&](const char* tag) {
        auto it = std::find(tags.begin(), tags.end(), tag);
        return it == tags.end() ? 0 : confidence[static_cast<size_t>(it - tags.begin())];
    };
    if (inspect == 1) {
        // One of these four at 50 is enough. Below that, two weaker signs must meet:
        // normal_hot_porn 35 with hot 80 answers true, with hot 74 false.
        for (const char* tag : {"porn", "normal_hot_porn", "pubes", "female-genital"})
            if (of(tag) >= 50) return true;
        return of("normal_hot_porn") >= 30 && of("hot") >= 75;
    }
    // Because of the cut-off above, "> 0" for guns and knife means a confidence of at least 10.
    if (inspect == 2) return of("blood") >= 30 || of("guns") > 0 || of("knife") > 0;
    return false;
}

}  // namespace ardenvale::detail
