#pragma once
// The scripts' HTTP client: signed put and get of Base64 blobs on the game's web service
// (ServerConfig::PostWebRequestURL, which ends with its query separator), general requests that
// answer with the response text, and photo inspection on the image-moderation service.
//
// Every request returns at once and runs as a routine on the script host's component; its result
// reaches the given delegate on the main thread on a later frame. After OnDestroy no request starts
// and no result is delivered; requests in flight still finish.
//
// Release values come from the "PostWebRequest" settings section (see ApplySettings): the two
// signing salts, the moderation host and its four credentials. The secret key only keys the
// signature: it is never logged, shown or sent. A request whose settings are missing throws
// kestrel::SettingsError naming them.
//
// Lifetime: made by Create and held by shared pointer; a routine in flight keeps its instance.
// Thread: main.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Events.h"
#include "engine/core/Routine.h"
#include "net/detail/WebAnswers.h"

namespace kestrel {
class Behaviour;
class SettingsSection;
}  // namespace kestrel

namespace ardenvale {

using PostWebRequestEvent = std::function<void(int evt)>;
using PostWebRequestWithBytes = std::function<void(int evt, const Bytes& bytes)>;
using PostWebPhotoInspectEvent = std::function<void(int evt)>;
using OnPostWebForStr = std::function<void(const std::string& sEnd)>;

class PostWebRequest : public std::enable_shared_from_this<PostWebRequest> {
public:
    /// Signing salts of put and get (20 printable characters each; the web service holds the same).
    static inline std::string PutKey;
    static inline std::string GetKey;
    static inline const std::vector<std::string>& PhotoInspectSexs = detail::kPhotoInspectSexs;
    static inline const std::vector<std::string>& PhotoInspectBloods = detail::kPhotoInspectBloods;
    static constexpr const char* kPornPath = "/quillo/imageapi/imageporn";
    static constexpr const char* kTerrorismPath = "/quillo/imageapi/imageterrorism";

    /// `host` is the component whose routines carry the requests (the script host's). Reads the
    /// service address from the server configuration now.
    static std::shared_ptr<PostWebRequest> Create(std::shared_ptr<kestrel::Behaviour> host);

    /// Uploads `bytes` as Base64 under `uuid`; evt(code): 0 stored, 1 transport failure, else the
    /// service's own code.
    void OnPut(Bytes bytes, std::string uuid, PostWebRequestEvent evt);
    /// Downloads the blob of `uuid`; evt(code, bytes): code 1 and no bytes on failure.
    void OnGet(std::string uuid, PostWebRequestWithBytes evt);
    /// Inspects an encoded image; `inspect` 0 runs both checks, 1 the first, 2 the second, any other
    /// value none. evt(0) passed, evt(1) rejected, evt(2) a check request failed.
    void OnPhotoInspect(Bytes bytes, int inspect, PostWebPhotoInspectEvent evt);
    /// A general request; func(text) gets the response text, or the failure's text. `sDicSign` holds
    /// comma-separated header names and values ("，" in a value stands for ","); a header named twice
    /// or not valid fails the request without sending it.
    void PostWebForStr(std::string sUrl, std::string sPostJson, std::string sDicSign, OnPostWebForStr func);
    void PostWeb_ByteJson(std::string sUrl, Bytes bytesPost, std::string sDicSign, OnPostWebForStr func);
    /// Stops delivery of results and the start of new requests.
    void OnDestroy() { _isDestroy = true; }
    bool isDestroy() const { return _isDestroy; }

    /// Whether the moderation service's answer rejects the image for check `inspect` (1 or 2). An
    /// answer without "errorcode", or with a non-zero one, is logged and does not reject.
    static bool PhotoInspectJudge(const std::string& content, int inspect);
    /// Unix time in whole seconds, `t` seconds from now.
    static int64_t UnixTime(int64_t t);

    /// The routines behind the requests, with the same arguments.
    kestrel::Routine OnAsyncPut(Bytes bytes, std::string uuid, PostWebRequestEvent evt);
    kestrel::Routine OnAsyncGet(std::string uuid, PostWebRequestWithBytes evt);
    kestrel::Routine OnAsyncPhotoInspect(Bytes bytes, int inspect, PostWebPhotoInspectEvent evt);
    kestrel::Routine Cor_PostWebForStr(std::string sUrl, Bytes bytesPost, std::string sDicSign,
                                       OnPostWebForStr func);

    /// A get answer "<code>,<ignored>,<Base64>": the code and the decoded bytes. No comma: code 0 and
    /// no bytes; one comma: the code and no bytes. Throws std::invalid_argument when the code is not a
    /// decimal integer or the data is not Base64.
    using GetAnswer = detail::GetAnswer;
    static GetAnswer ParseGetAnswer(const std::string& text);
    /// Header pairs of a general request, in order. Throws std::invalid_argument for a repeated name
    /// (names compare without case, as HTTP does).
    static std::vector<std::pair<std::string, std::string>> ParseHeaders(const std::string& sDicSign);

    /// Applies the "PostWebRequest" section: "PutKey" and "GetKey" (20 printable ASCII characters),
    /// "ModerationHost" (host name or address, optional ":port"), "ModerationAppId" and
    /// "ModerationUserId" (decimal digits), "ModerationSecretId" (36 letters and digits) and
    /// "ModerationSecretKey" (32 letters and digits). Throws kestrel::SettingsError naming every bad
    /// setting (never a value); on error nothing changes.
    static void ApplySettings(const kestrel::SettingsSection& section);

private:
    explicit PostWebRequest(std::shared_ptr<kestrel::Behaviour> host);
    void Start(kestrel::Routine routine);

    std::string _address;
    std::weak_ptr<kestrel::Behaviour> _totalManager;
    bool _isDestroy = false;
};

}  // namespace ardenvale
