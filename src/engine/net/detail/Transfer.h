#pragma once
// One HTTP transfer as a transfer thread runs it on libcurl: what the request asks for, what came
// back, and the curl callbacks that fill it in. Web request code only.

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/io/Digest.h"
#include "engine/net/WebRequest.h"
#include "engine/net/detail/TlsTrust.h"

namespace kestrel::detail {

/// What a request asks for. Set up on the main thread; a transfer gets its own copy at the start.
struct RequestSpec {
    std::string method;
    std::string url;
    std::vector<uint8_t> body;
    bool hasBody = false;
    std::string contentType;
    std::vector<WebRequest::Header> headers;
    double timeout = 0.0;
    int redirectLimit = 32;
    bool computeMd5 = false;
    uint64_t maxBodyBytes = 0;  // 0: no limit
    WebRequest::Limits limits;  // the process defaults when the request was made, unless it set its own
    std::string downloadFile;   // empty: the body is held in memory
};

/// What came back for a request.
struct Response {
    long code = 0;
    std::vector<WebRequest::Header> headers;
    int64_t contentLength = -1;
    std::vector<uint8_t> data;    // empty when the body went to the download file
    uint64_t bodyBytes = 0;       // body bytes received, wherever they went
    std::string md5Hex;           // when the request asked for it
    double firstByteSeconds = 0;  // from the request sent to the first byte of the answer
    double totalSeconds = 0;      // of the whole transfer
};

std::string BodyTooLarge(uint64_t maxBytes);
std::string CannotWrite(const std::string& path, int err);

/// Writes all of `data` at the file's position; false with errno set when the system refuses.
bool WriteAll(int fd, const char* data, size_t size);

/// One HTTP transfer. The main thread (or, for a WebFetch, any thread) fills in the request, then
/// hands it to the transfer thread, which alone touches the rest until it hands the finished transfer
/// back: through NetState::done to the main thread, or to `onFinished` on the transfer thread itself.
/// The progress counters may be read at any time.
struct Transfer {
    RequestSpec request;  // set before the hand-over, read-only afterwards

    // The transfer thread's.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::shared_ptr<TlsCheck> tls = std::make_shared<TlsCheck>();
    std::unique_ptr<Md5Stream> md5;  // when asked for
    std::string failure;             // why the body callbacks stopped the transfer, when they did

    // The download file. `fd` is the transfer thread's; the flags are under `fileMutex`, because an
    // abort on the main thread removes the file at once (a retry may then reuse the path).
    std::mutex fileMutex;
    int fd = -1;
    bool fileOpened = false;
    bool fileRemoved = false;
    bool fileKept = false;

    // The outcome: written by the transfer thread, read by the main thread once handed back.
    Response response;
    std::string statusLine;
    WebRequestResult result = WebRequestResult::InProgress;
    std::string error;

    std::atomic<uint64_t> received{0};
    std::atomic<int64_t> expected{-1};
    std::atomic<bool> cancelled{false};
    WebRequest::Impl* owner = nullptr;  // main thread only; null once the request let go
    int worker = 0;                     // the transfer thread it was handed to
    /// A WebFetch's: called on the transfer thread once finished, instead of the hand-back to the
    /// main thread; set before the hand-over.
    std::function<void(Transfer&)> onFinished;
    /// A WebFetch's end is claimed once: by the transfer thread (which then calls onFinished) or by
    /// Cancel (which then drops it), whichever comes first.
    std::atomic<bool> claimed{false};

    ~Transfer();

    /// Creates or truncates the download file; false with `error` set when it cannot be opened.
    bool OpenDownloadFile();

    /// Removes the download file of a request that failed or was let go; any thread.
    void RemoveDownloadFile();

    /// Closes the download file of a complete body; false with `failure` set when the system reports
    /// a write error only now.
    bool CloseDownloadFile();

    bool HasRequestHeader(const char* name) const;
    void AppendHeader(const std::string& line) { headerList = curl_slist_append(headerList, line.c_str()); }

    /// Starts the body over (a new response after a redirect or an interim answer).
    void ResetBody();

    /// Makes the easy handle; false with `error` set when curl refuses.
    bool Setup(CURL* reused, bool fresh);

    /// The outcome once curl reports the transfer finished.
    void Finish(CURLcode code);

    bool IsRedirectStatus() const;

    std::string StatusText() const;

    static size_t OnBody(char* ptr, size_t size, size_t count, void* user);

    static size_t OnHeader(char* buffer, size_t size, size_t count, void* user);

    static CURLcode OnSslContext(CURL* curl, void* sslContext, void* user);
};

}  // namespace kestrel::detail
