#pragma once
// Small pieces of HTTP text the web requests read and write: header names, status lines,
// addresses. Web request code only.

#include <string>

namespace kestrel::detail {

/// A character HTTP allows in a header name.
bool IsTokenChar(char c);

/// The standard reason phrase of an error status, or null for a code without one here.
const char* ReasonPhrase(long code);

/// `s` with each valid %XX escape replaced by its byte.
std::string PercentDecode(const std::string& s);

/// Whether `url` starts with "https://", in any case.
bool IsHttps(const std::string& url);

/// The host of an address, without an IPv6 address's brackets; empty when it has none.
std::string HostOfUrl(const char* url);

}  // namespace kestrel::detail
