#pragma once
// Readers of the web services' answers, kept apart from the requests so that they can be fuzzed
// alone. Any text is read or refused; nothing here trusts its input.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Events.h"

namespace ardenvale::detail {

/// A decimal integer with optional white space around it and an optional sign; nullopt otherwise.
std::optional<int> ParseInt(std::string_view s);

struct GetAnswer {
    int code = 0;
    Bytes bytes;
};
/// See PostWebRequest::ParseGetAnswer.
GetAnswer ParseGetAnswer(const std::string& text);

/// The tags of the two moderation checks, in order.
inline const std::vector<std::string> kPhotoInspectSexs = {"porn", "normal_hot_porn", "pubes",
                                                           "female-genital", "hot"};
inline const std::vector<std::string> kPhotoInspectBloods = {"blood", "knife", "guns"};

/// See PostWebRequest::PhotoInspectJudge.
bool PhotoInspectJudge(const std::string& content, int inspect);

}  // namespace ardenvale::detail
