#pragma once
// A web request: HTTP(S) through the engine's transfer loop, or a local file.
//
//   auto request = WebRequest::Get(url);
//   request.SetRequestHeader("Accept", "application/json");
//   co_await request;                    // inside a routine; resumes on a later frame
//   if (request.error().empty()) Use(request.text());
//
// Addresses: "http://" and "https://" go over the network; "file://" addresses and plain paths
// (no "scheme://") are read from disk. A request made with Get/Post/Put starts at the next poll
// unless Send() starts it at once; file reads complete at that poll. Network transfers run on the
// engine's transfer threads, so a frame never waits for a socket; their results are taken in once
// a frame (before routines resume), in PollAll(), and in Wait(). Six connections at most go to one
// host at a time; further requests to it wait in turn for a free one.
//
// A request fails, with a non-empty error() and isDone() true, when the transfer does not complete
// (no connection, reset, timeout, a stalled or trickling transfer, a body shorter than announced or
// longer than allowed, a rejected certificate, a redirect from HTTPS to another scheme), when the
// server answers with status 400 or more (error() is the status line, "HTTP/1.1 404 Not Found"),
// when the file cannot be read, or when it is aborted. The response body is kept either way.
//
// WebRequest is a handle: copies share one request. When the last handle goes, a request still in
// flight is aborted. Thread: main only (create, poll, read results and drop handles there); the
// response (status, headers, body) is there once the request is done, and progress() and
// downloadedBytes() follow the transfer while it runs.
// Request bodies and header values are never logged.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/AsyncOperation.h"

namespace kestrel {

class Texture2D;
namespace detail {
struct Transfer;
}

enum class WebRequestResult {
    InProgress,       // not finished
    Success,          // finished without an error
    ConnectionError,  // the transfer or file read did not complete
    ProtocolError,    // the server answered with status 400 or more
    Aborted,          // Abort() was called, or the handle was empty
};

class WebRequest : public AsyncOperation {
public:
    using Header = std::pair<std::string, std::string>;

    /// Time limits every network request starts with (see SetDefaultLimits); each request may set its own.
    struct Limits {
        /// Seconds to set up the connection (TCP and the TLS handshake); 0: libcurl's own 300 s.
        double connectTimeout = 15.0;
        /// A transfer that moves fewer than `lowSpeedBytes` bytes a second (up or down) for
        /// `lowSpeedSeconds` seconds in a row fails; this also ends a server that answers nothing, or
        /// a few bytes and then nothing. Either 0: no such check.
        int64_t lowSpeedBytes = 1024;
        int lowSpeedSeconds = 20;
    };

    /// An empty handle: done, with error "no request".
    WebRequest();

    static WebRequest Get(const std::string& url);
    /// POST with `body` as sent bytes. `contentType` becomes the Content-Type header unless a request
    /// header overrides it; empty: none.
    static WebRequest Post(const std::string& url, std::vector<uint8_t> body,
                           const std::string& contentType = "application/octet-stream");
    static WebRequest Post(const std::string& url, const std::string& body,
                           const std::string& contentType = "application/x-www-form-urlencoded");
    static WebRequest Put(const std::string& url, std::vector<uint8_t> body,
                          const std::string& contentType = "application/octet-stream");

    /// Sets (or replaces, by case-insensitive name) a request header. Throws std::invalid_argument for a
    /// name that is not an HTTP token or a value holding a line break or NUL, and std::logic_error once
    /// the request has started.
    void SetRequestHeader(const std::string& name, const std::string& value);
    /// Seconds the whole transfer may take; 0 (the default) for no limit. Before the start only.
    void SetTimeout(double seconds);
    /// How many redirects are followed (default 32); 0 follows none. An https:// request follows
    /// redirects to https:// addresses only. Before the start only.
    void SetRedirectLimit(int limit);
    /// This request's connect time-out in seconds (0: libcurl's own), instead of the default. Before the
    /// start only.
    void SetConnectTimeout(double seconds);
    /// This request's low-speed limit (see Limits), instead of the default. Before the start only.
    void SetLowSpeedLimit(int64_t bytesPerSecond, int seconds);
    /// The body may be at most `maxBytes` long; a longer one (announced by Content-Length or arriving)
    /// stops the transfer at once and the request fails (ConnectionError) with error "response body
    /// larger than N bytes". 0: no limit (the default). Before the start only.
    void SetMaxBodyBytes(uint64_t maxBytes);
    /// The body is written to `path` as it arrives (on the transfer thread, created or truncated; the
    /// digest of ComputeMd5() is still computed on the way) instead of being held in memory: data()
    /// stays empty, downloadedBytes() counts it. The file is complete and closed once the request is
    /// done without an error. When the request fails (an error status included) or is aborted, the
    /// partly written file is removed. A file that cannot be opened or written fails the request with
    /// the system's reason. Before the start only.
    void SetDownloadFile(const std::string& path);

    /// Starts the request now instead of at the next poll (file reads still complete at the next poll).
    /// No effect once started. Returns this handle.
    WebRequest& Send();
    /// Has the MD5 digest of the response body computed while it arrives (off the main thread), for
    /// md5(). Before the start only.
    void ComputeMd5();
    /// The body's MD5 digest as lowercase hex, once done, when ComputeMd5() asked for it (even for an
    /// error status); empty otherwise and for a transfer that did not complete.
    const std::string& md5() const;
    /// Stops the request; it is done at once with error "Request aborted". No effect once done.
    void Abort();
    /// Polls until this request is done or `timeoutSeconds` of real time pass; returns isDone().
    /// Starts the request if needed. For tools and tests; the frame loop needs no waiting.
    bool Wait(double timeoutSeconds);

    bool isDone() const override;
    /// Download progress 0..1 (0 while the size is unknown); 1 when done.
    float progress() const override;
    bool valid() const { return impl_ != nullptr; }

    const std::string& url() const;
    const std::string& method() const;
    WebRequestResult result() const;
    /// Empty while running and after success; the reason otherwise.
    const std::string& error() const;
    /// HTTP status of the final response; 0 before it arrives and for files.
    long responseCode() const;
    /// Header value by case-insensitive name; repeated headers are joined with ", "; empty if absent.
    std::string GetResponseHeader(const std::string& name) const;
    /// Headers of the final response in arrival order.
    const std::vector<Header>& responseHeaders() const;

    /// The response body (or file contents), once done; empty before.
    const std::vector<uint8_t>& data() const;
    /// Moves the body out of a finished request (no copy); data() is empty afterwards. Before the
    /// request is done it returns nothing and leaves the body alone.
    std::vector<uint8_t> TakeData();
    std::string text() const;
    uint64_t downloadedBytes() const;
    /// The body decoded as a PNG or JPEG image (decoded once, then the same texture); null when the
    /// request failed or the body is not a decodable image. Only once done.
    std::shared_ptr<Texture2D> texture() const;

    /// Runs one poll of every request: starts pending ones and finishes those whose transfers ended.
    /// The engine calls this once a frame; call it yourself when no frames run.
    static void PollAll();
    /// Requests started and not yet done (pending ones included).
    static size_t activeCount();
    /// Connections the transfer loop keeps to one host at most (further requests to it wait in turn).
    static int connectionsPerHost();

    /// An extra PEM bundle of trusted roots for every later HTTPS connection (empty: none). With
    /// `replaceSystemRoots` the system's roots are no longer trusted. Process-wide; throws
    /// std::runtime_error when the file cannot be read as PEM certificates (the setting is kept unchanged).
    static void SetTrustedCaFile(const std::string& path, bool replaceSystemRoots = false);
    /// The limits that requests created from now on start with. Process-wide, main thread; throws
    /// std::invalid_argument for a negative or non-finite value (the setting is kept unchanged).
    static void SetDefaultLimits(const Limits& limits);
    static Limits defaultLimits();

    struct Impl;

private:
    explicit WebRequest(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    static WebRequest Create(std::string method, const std::string& url, std::vector<uint8_t> body,
                             bool hasBody, const std::string& contentType);
    void RequireNotStarted(const char* what) const;

    std::shared_ptr<Impl> impl_;
};

/// A GET whose outcome goes to a callback on the transfer thread that ran it, the moment the transfer
/// ends, without waiting for a frame: for pipelines that hand each result on at once (to a writer, to
/// the next request). The transfer runs under the same rules, limits and connections as WebRequest.
///
///   auto fetch = WebFetch::Start(options, [](WebFetch::Outcome& o) { ... }, &error);
///
/// Thread: any (Start, Cancel). The callback runs on a transfer thread, outside every lock of the
/// transfer loop; it may start further fetches, and must return quickly (other transfers of its
/// thread wait meanwhile). What it throws is logged and goes no further. The callback is called once;
/// after Cancel() it is not called, except when the transfer ended at that very moment, so a caller
/// that cancels still guards its own state.
class WebFetch {
public:
    struct Options {
        std::string url;            // http:// or https://
        uint64_t maxBodyBytes = 0;  // as WebRequest::SetMaxBodyBytes
        bool computeMd5 = false;    // as WebRequest::ComputeMd5
        std::string downloadFile;   // as WebRequest::SetDownloadFile: the body goes there, not to `data`
        WebRequest::Limits limits = WebRequest::defaultLimits();
    };
    struct Outcome {
        WebRequestResult result = WebRequestResult::InProgress;
        std::string error;  // empty on success; the reason otherwise, as WebRequest::error()
        long code = 0;
        std::vector<uint8_t> data;  // the body, unless it went to the download file
        uint64_t bodyBytes = 0;
        std::string md5;  // with computeMd5, for a transfer that completed
        /// Seconds from the request being sent to the first byte of the answer (the round trip and the
        /// server's time), and of the whole transfer, as libcurl measured them; 0 when unknown.
        double firstByteSeconds = 0;
        double totalSeconds = 0;
    };
    using Callback = std::function<void(Outcome& outcome)>;

    /// Starts the fetch at once on a transfer thread. Null, with `error` set and the callback never
    /// called, when it cannot start (an address that is not http(s), no transfer threads).
    static std::shared_ptr<WebFetch> Start(Options options, Callback done, std::string* error);

    /// Lets go of the transfer: it stops and its download file is removed at once, unless it ended
    /// already (then its callback runs or ran). No effect after the first call.
    void Cancel();

    /// Dropping the handle cancels the fetch.
    ~WebFetch() { Cancel(); }
    WebFetch(const WebFetch&) = delete;
    WebFetch& operator=(const WebFetch&) = delete;
    explicit WebFetch(std::shared_ptr<detail::Transfer> transfer) : transfer_(std::move(transfer)) {}

private:
    std::shared_ptr<detail::Transfer> transfer_;
};

}  // namespace kestrel
