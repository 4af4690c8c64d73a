/*
 * Small text helpers for HTTP: they test header-name characters, word status codes, undo percent
 * escapes and pick a URL apart. The functions keep no state between calls, and apart from the hex
 * digit lookup behind the percent decoder none relies on another. Bad input is answered with a
 * plain value (false, null, an empty string or the text unchanged) rather than an error, so
 * callers have to check for it.
 */
#include "engine/net/detail/HttpText.h"

#include <curl/curl.h>

#include <cstring>
#include <string_view>

#include "engine/core/Strings.h"

namespace kestrel::detail {

bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr also matches the terminating NUL of its search string, so without the second test a
    // NUL byte would count as a token character.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

const char* ReasonPhrase(long code) {
    switch (code) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Entity";
        case 425:
            return "Too Early";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        default:
            // Null covers every code not listed, those below 400 included; test for it before
            // using the result as a string.
            return nullptr;
    }
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string PercentDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the string: in "%41" the test is 2 < 3, while a cut-off "%4"
        // is copied as it stands.
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = HexValue(s[i + 1]);
            int lo = HexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // "%2F" gives 2 * 16 + 15 = 47, a slash. Output is not scanned again, so "%2541"
                // becomes "%41", and "%00" puts a NUL byte into the result.
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

bool IsHttps(const std::string& url) {
    constexpr std::string_view kScheme = "https://";
    // substr clamps to the length of the text, so an address shorter than the scheme compares
    // unequal instead of throwing.
    return EqualsIgnoreCase(std::string_view(url).substr(0, kScheme.size()), kScheme);
}

std::string HostOfUrl(const char* url) {
    if (!url) return {};
    std::string host;
    CURLU* u = curl_url();
    if (!u) return {};
    char* part = nullptr;
    // With flags 0 libcurl refuses an address without a scheme, which leaves the host empty. The
    // returned part is a separate allocation, released with curl_free.
    if (curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) {
        host = part;
        curl_free(part);
    }
    curl_url_cleanup(u);
    // libcurl returns an IPv6 host in brackets; "[::1]" becomes "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

}  // namespace kestrel::detail
