/*
 * Sends web requests as coroutines run by a host component and reports each outcome to a handler:
 * storing and fetching bytes under a uuid, image checks, and general GET or POST calls. The public
 * calls test their input and settings at once and pass a routine to Start. That routine builds the
 * request, waits for it, reads the answer and calls the handler unless _isDestroy is set by then.
 * OnPut, OnGet and OnPhotoInspect throw while a setting they need is empty, so ApplySettings has
 * to fill it first. The moderation settings are shared by every PostWebRequest.
 */
#include "net/PostWebRequest.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <optional>
#include <stdexcept>

#include "common/L.h"
#include "common/ServerConfig.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Log.h"
#include "engine/io/Crypto.h"
#include "engine/io/Settings.h"
#include "engine/net/WebRequest.h"
#include "net/detail/Digest.h"
#include "net/detail/WebAnswers.h"

namespace ardenvale {

using kestrel::WebRequest;

namespace {

/// The moderation service's settings; the secret key stays in this file.
struct Moderation {
    std::string host;
    std::string appId;
    std::string userId;
    std::string secretId;
    std::string secretKey;
};

// Built on the first call, so it does not depend on the order in which static objects are
// initialised. ApplySettings writes through this reference and the image checks read through it.
Moderation& ModerationSettings() {
    static Moderation m;
    return m;
}

// ApplySettings enforces these lengths. Its description strings repeat the numbers as text, so
// change both together.
constexpr size_t kSaltLength = 20;
constexpr size_t kSecretIdLength = 36;
constexpr size_t kSecretKeyLength = 32;

// Throws in the caller's own call, before any routine starts, so a missing setting is not reported
// through the handler.
void Need(const std::string& value, const char* setting, const char* what) {
    if (value.empty())
        throw kestrel::SettingsError(std::string(what) + ": the setting PostWebRequest." + setting +
                                     " is not set");
}

// The size test comes first because std::equal reads as many characters of b as a has. The casts
// are needed since std::tolower is undefined for negative char values.
bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: find would then match at every position and the loop
// would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

bool Failed(const WebRequest& request) {
    return request.result() != kestrel::WebRequestResult::Success;
}

}  // namespace

// The routines call shared_from_this, which works only on an object already owned by a shared_ptr,
// as this one is from the start.
std::shared_ptr<PostWebRequest> PostWebRequest::Create(std::shared_ptr<kestrel::Behaviour> host) {
    return std::shared_ptr<PostWebRequest>(new PostWebRequest(std::move(host)));
}

PostWebRequest::PostWebRequest(std::shared_ptr<kestrel::Behaviour> host)
    : _address(ServerConfig::PostWebRequestURL), _totalManager(std::move(host)) {}

// The host is held weakly, so a pending PostWebRequest does not keep it alive. It is locked only
// for the start of the routine, and a host that is gone or destroyed is a logic_error for the
// caller.
void PostWebRequest::Start(kestrel::Routine routine) {
    auto host = _totalManager.lock();
    if (!host || host->IsDestroyed())
        throw std::logic_error("Kestrel.PostWebRequest: the component that runs the requests is gone");
    host->StartCoroutine(std::move(routine));
}

// After destruction the call returns silently: no exception for a missing key and no call of the
// handler.
void PostWebRequest::OnPut(Bytes bytes, std::string uuid, PostWebRequestEvent evt) {
    if (_isDestroy) return;
    Need(PutKey, "PutKey", "Kestrel.PostWebRequest.OnPut");
    Start(OnAsyncPut(std::move(bytes), std::move(uuid), std::move(evt)));
}

void PostWebRequest::OnGet(std::string uuid, PostWebRequestWithBytes evt) {
    if (_isDestroy) return;
    Need(GetKey, "GetKey", "Kestrel.PostWebRequest.OnGet");
    Start(OnAsyncGet(std::move(uuid), std::move(evt)));
}

void PostWebRequest::OnPhotoInspect(Bytes bytes, int inspect, PostWebPhotoInspectEvent evt) {
    if (_isDestroy) return;
    // 0 asks for both checks, 1 or 2 for that one alone. Any other value gets code 0 with no
    // request sent, and the handler then runs before this call returns.
    if (inspect < 0 || inspect > 2) {
        if (evt) evt(0);
        return;
    }
    const Moderation& m = ModerationSettings();
    const char* what = "Kestrel.PostWebRequest.OnPhotoInspect";
    Need(m.host, "ModerationHost", what);
    Need(m.appId, "ModerationAppId", what);
    Need(m.userId, "ModerationUserId", what);
    Need(m.secretId, "ModerationSecretId", what);
    Need(m.secretKey, "ModerationSecretKey", what);
    Start(OnAsyncPhotoInspect(std::move(bytes), inspect, std::move(evt)));
}

// An empty sPostJson gives an empty body, which Cor_PostWebForStr sends as a GET.
void PostWebRequest::PostWebForStr(std::string sUrl, std::string sPostJson, std::string sDicSign,
                                   OnPostWebForStr func) {
    Bytes body(sPostJson.begin(), sPostJson.end());
    PostWeb_ByteJson(std::move(sUrl), std::move(body), std::move(sDicSign), std::move(func));
}

void PostWebRequest::PostWeb_ByteJson(std::string sUrl, Bytes bytesPost, std::string sDicSign,
                                      OnPostWebForStr func) {
    if (_isDestroy) return;
    Start(Cor_PostWebForStr(std::move(sUrl), std::move(bytesPost), std::move(sDicSign), std::move(func)));
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// `self` likewise keeps the object alive across co_await. The digest covers PutKey followed by the
// Base64 text, which is also exactly what is posted.
kestrel::Routine PostWebRequest::OnAsyncPut(Bytes bytes, std::string uuid, PostWebRequestEvent evt) {
    auto self = shared_from_this();
    const std::string b64 = detail::Base64Encode(bytes);
    const std::string md5 = detail::Md5Hex(PutKey + b64);
    const std::string address = _address + "action=put&md5=" + md5 + "&cross_uuid=" + uuid;
    WebRequest request = WebRequest::Post(address, b64);
    request.Send();
    co_await request;

    // Code 1 stands for a failed request and for an answer with no readable code.
    int code = 1;
    if (Failed(request)) {
        L::LogError("Kestrel.PostWebRequest.OnAsyncPut.error:" + address + ">" + request.error());
    } else {
        const std::string text = request.text();
        // Only the part before the first comma is parsed: "0,abc" gives 0. Without a comma the
        // whole text has to be the number.
        std::optional<int> parsed = detail::ParseInt(std::string_view(text).substr(0, text.find(',')));
        if (!parsed) {
            L::LogError("Kestrel.PostWebRequest.OnAsyncPut:" + address +
                        ">the answer does not begin with a code: " + text.substr(0, 200));
        } else {
            code = *parsed;
            if (code != 0)
                L::LogError("Kestrel.PostWebRequest.OnAsyncPut:" + address + ">服端bug报" +
                            std::to_string(code));
        }
    }
    if (!_isDestroy && evt) evt(code);
}

kestrel::Routine PostWebRequest::OnAsyncGet(std::string uuid, PostWebRequestWithBytes evt) {
    auto self = shared_from_this();
    // The "0" hashed here is the same value sent as status below, so the two must change together.
    const std::string md5 = detail::Md5Hex(GetKey + uuid + "0");
    const std::string address = _address + "action=get&md5=" + md5 + "&cross_uuid=" + uuid + "&status=" + "0";
    WebRequest request = WebRequest::Get(address);
    request.Send();
    co_await request;

    GetAnswer answer;
    answer.code = 1;
    if (!Failed(request)) {
        try {
            answer = ParseGetAnswer(request.text());
        } catch (const std::invalid_argument& e) {
            // A malformed answer reaches the handler as code 1 with no bytes, the same as a failed
            // request.
            L::LogError("Kestrel.PostWebRequest.OnAsyncGet:" + address + ">" + e.what());
            answer = GetAnswer{1, {}};
        }
    }
    if (!_isDestroy && evt) evt(answer.code, answer.bytes);
}

kestrel::Routine PostWebRequest::OnAsyncPhotoInspect(Bytes bytes, int inspect, PostWebPhotoInspectEvent evt) {
    auto self = shared_from_this();
    const Moderation& m = ModerationSettings();
    // Joined without JSON escaping, which holds because ApplySettings accepts only digits for the
    // app id and Base64 has no character that needs it.
    const std::string json =
        "{\"app_id\":\"" + m.appId + "\",\"image\":\"" + detail::Base64Encode(bytes) + "\"}";
    const Bytes body(json.begin(), json.end());

    // The nonce: a decimal number in [0, 999999999] from the cryptographic generator.
    const std::string nonce = std::to_string(kestrel::RandomUniform(999'999'999));
    // The two times are now and now plus 2592000 seconds, which is 30 days. This text is built
    // once, so both checks send the same authorization.
    const std::string plain = "u=" + m.userId + "&a=" + m.appId + "&k=" + m.secretId +
                              "&e=" + std::to_string(UnixTime(2592000)) +
                              "&t=" + std::to_string(UnixTime(0)) + "&r=" + nonce + "&f=";
    Bytes signed_ = detail::HmacSha1(
        m.secretKey, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()));
    // The plain text is appended after the HMAC has been computed, so the signature covers the
    // text alone. The header value is the Base64 of signature and text together.
    signed_.insert(signed_.end(), plain.begin(), plain.end());
    const std::string authorization = detail::Base64Encode(signed_);

    auto report = [&](int code) {
        if (!_isDestroy && evt) evt(code);
    };
    // With inspect 0 the checks run one after the other; with 2 the first is skipped. The first
    // positive judgement ends the routine with code 1 and a failed request ends it with code 2, so
    // the second request may not be sent. Code 0 means that every requested check ran and none was
    // positive.
    for (int check = 1; check <= 2; ++check) {
        if (inspect != 0 && inspect != check) continue;
        WebRequest request = WebRequest::Post("https://" + m.host + (check == 1 ? kPornPath : kTerrorismPath),
                                              body, "text/json");
        request.SetRequestHeader("Authorization", authorization);
        request.Send();
        co_await request;
        // Tested straight after the wait, so a destroyed object neither logs nor sends the second
        // check.
        if (_isDestroy) co_return;
        if (Failed(request)) {
            L::LogError("Kestrel.PostWebRequest.OnAsyncPhotoInspect:" + request.url() + ">" +
                        request.error());
            report(2);
            co_return;
        }
        if (PhotoInspectJudge(request.text(), check)) {
            report(1);
            co_return;
        }
    }
    report(0);
}

// The handler gets a single text, either the answer or the error message, with no code to tell
// them apart.
kestrel::Routine PostWebRequest::Cor_PostWebForStr(std::string sUrl, Bytes bytesPost, std::string sDicSign,
                                                   OnPostWebForStr func) {
    auto self = shared_from_this();
    std::vector<std::pair<std::string, std::string>> headers;
    WebRequest request;
    try {
        if (!sDicSign.empty()) headers = ParseHeaders(sDicSign);
        // Bad headers and exceptions of type std::invalid_argument from building the request end
        // in the catch below, before Send.
        request =
            bytesPost.empty() ? WebRequest::Get(sUrl) : WebRequest::Post(sUrl, bytesPost, "application/json");
        for (const auto& [name, value] : headers)
            request.SetRequestHeader(name, value);
    } catch (const std::invalid_argument& e) {
        // Not sent: the scripts learn why through the text, like any other failure.
        const std::string text = std::string("Kestrel.PostWebRequest.Cor_PostWebForStr:") + e.what();
        L::LogError(text);
        if (func && !_isDestroy) func(text);
        co_return;
    }
    request.Send();
    co_await request;
    const std::string text = Failed(request) ? request.error() : request.text();
    // Drops the finished request before the handler runs; the text has been copied out by then.
    request = WebRequest();
    if (func && !_isDestroy) func(text);
}

PostWebRequest::GetAnswer PostWebRequest::ParseGetAnswer(const std::string& text) {
    return detail::ParseGetAnswer(text);
}

// Reads "name,value,name,value". A comma inside a value has to be written as the full-width one,
// which is turned back here: "Accept,a，b" gives Accept with "a,b". Names are used as they stand,
// without trimming.
std::vector<std::pair<std::string, std::string>> PostWebRequest::ParseHeaders(const std::string& sDicSign) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t comma = sDicSign.find(',', start);
        parts.push_back(
            sDicSign.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::vector<std::pair<std::string, std::string>> headers;
    // A last name without a value is dropped: "A,1,B" gives only A. Names differing only in case
    // count as duplicates, so "A,1,a,2" throws.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        for (const auto& h : headers)
            if (EqualsNoCase(h.first, parts[i]))
                throw std::invalid_argument("the header '" + parts[i] + "' is given twice");
        headers.emplace_back(parts[i], ReplaceAll(parts[i + 1], "，", ","));
    }
    return headers;
}

bool PostWebRequest::PhotoInspectJudge(const std::string& content, int inspect) {
    return detail::PhotoInspectJudge(content, inspect);
}

// Seconds since the Unix epoch, moved by t: 0 gives the present time.
int64_t PostWebRequest::UnixTime(int64_t t) {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() + t;
}

// Values are first collected in locals and copied to the live settings only after Apply returns,
// so an exception from it leaves them all unchanged.
void PostWebRequest::ApplySettings(const kestrel::SettingsSection& section) {
    using Text = std::optional<std::string>;
    // Makes a converter that accepts a non-empty string whose characters all pass `ok`; length 0
    // means any length. The outer optional tells whether the value is accepted, the inner one is
    // the value to store.
    auto shaped = [](size_t length, int (*ok)(int)) {
        return [length, ok](const rapidjson::Value& v) -> std::optional<Text> {
            if (!v.IsString() || v.GetStringLength() == 0) return std::nullopt;
            if (length != 0 && v.GetStringLength() != length) return std::nullopt;
            std::string s(v.GetString(), v.GetStringLength());
            for (char c : s)
                if (!ok(static_cast<unsigned char>(c))) return std::nullopt;
            return Text(std::move(s));
        };
    };
    // The tests return int, not bool, so that these lambdas convert to the int (*)(int) that
    // `shaped` takes. For the same reason they cannot capture anything.
    auto printable = [](int c) { return c >= 0x20 && c <= 0x7E ? 1 : 0; };
    auto hostChar = [](int c) { return std::isalnum(c) || c == '.' || c == '-' || c == ':' ? 1 : 0; };
    auto digit = [](int c) { return std::isdigit(c) ? 1 : 0; };
    auto alnum = [](int c) { return std::isalnum(c) ? 1 : 0; };
    Text putKey, getKey, host, appId, userId, secretId, secretKey;
    kestrel::SettingsBinder b;
    b.Bind<Text>("PutKey", &putKey, "a string of 20 printable ASCII characters",
                 shaped(kSaltLength, printable));
    b.Bind<Text>("GetKey", &getKey, "a string of 20 printable ASCII characters",
                 shaped(kSaltLength, printable));
    b.Bind<Text>("ModerationHost", &host, "a host name with an optional :port", shaped(0, hostChar));
    b.Bind<Text>("ModerationAppId", &appId, "a string of decimal digits", shaped(0, digit));
    b.Bind<Text>("ModerationUserId", &userId, "a string of decimal digits", shaped(0, digit));
    b.Bind<Text>("ModerationSecretId", &secretId, "a string of 36 letters and digits",
                 shaped(kSecretIdLength, alnum));
    b.Bind<Text>("ModerationSecretKey", &secretKey, "a string of 32 letters and digits",
                 shaped(kSecretKeyLength, alnum));
    b.Apply(section);
    // A local that is still empty leaves the earlier value in place, so a section may set just
    // some of the values.
    if (putKey) PutKey = *putKey;
    if (getKey) GetKey = *getKey;
    Moderation& m = ModerationSettings();
    if (host) m.host = *host;
    if (appId) m.appId = *appId;
    if (userId) m.userId = *userId;
    if (secretId) m.secretId = *secretId;
    if (secretKey) m.secretKey = *secretKey;
}

}  // namespace ardenvale
