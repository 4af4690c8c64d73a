/*
 * Runs one HTTP request through a curl easy handle and turns what comes back into a result. Setup
 * sets the options and opens the download file; curl then calls OnSslContext, OnHeader and OnBody
 * while the transfer thread drives it; Finish closes the file and settles the outcome. OnHeader
 * and OnBody stop a transfer by returning 0, with the reason in `failure` where they have one.
 * Each status line starts the response over, so the last response is the one kept. The file flags
 * are shared with an aborting thread and change under `fileMutex`.
 */
#include "engine/net/detail/Transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/Strings.h"
#include "engine/net/ResponseHeaderLine.h"
#include "engine/net/detail/HttpText.h"

namespace kestrel::detail {

namespace {

constexpr const char* kUserAgent = "Kestrel/1.0";
// The most OnHeader reserves on the strength of a Content-Length alone, before any body has
// arrived: 67108864 bytes.
constexpr int64_t kMaxReserve = 64 * 1024 * 1024;

}  // namespace

std::string BodyTooLarge(uint64_t maxBytes) {
    return "response body larger than " + std::to_string(maxBytes) + " bytes";
}

std::string CannotWrite(const std::string& path, int err) {
    return "Cannot write file '" + path + "': " + std::strerror(err);
}

/// Writes all of `data` at the file's position; false with errno set when the system refuses.
bool WriteAll(int fd, const char* data, size_t size) {
    // write may take only part of the data; the loop goes on with the rest. With 10 bytes to write
    // and 4 taken, the next round offers the remaining 6.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A signal came before anything was written; the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // A write of 0 bytes sets no errno, and trying again could loop forever, so the caller
            // is given an error to report.
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The download file survives only if CloseDownloadFile marked it as kept. The easy handle is not
// freed here: the transfer thread takes it back before it lets the transfer go.
Transfer::~Transfer() {
    if (headerList) curl_slist_free_all(headerList);
    if (fd >= 0) ::close(fd);
    std::lock_guard lock(fileMutex);
    if (fileOpened && !fileRemoved && !fileKept) ::unlink(request.downloadFile.c_str());
}

bool Transfer::OpenDownloadFile() {
    std::lock_guard lock(fileMutex);
    // Checked under the lock because TakeBack sets `cancelled` before it calls RemoveDownloadFile.
    // Either the flag is seen here and no file is created, or the removal comes later and finds
    // `fileOpened` set.
    if (cancelled.load()) {
        error = "Request aborted";
        return false;
    }
    fd = ::open(request.downloadFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = CannotWrite(request.downloadFile, errno);
        return false;
    }
    fileOpened = true;
    return true;
}

void Transfer::RemoveDownloadFile() {
    std::lock_guard lock(fileMutex);
    if (!fileOpened || fileRemoved) return;
    ::unlink(request.downloadFile.c_str());
    // Makes later calls and the destructor leave the path alone, since by then a retry may have
    // its own file there.
    fileRemoved = true;
    fileKept = false;
}

// Returns true at once when there is no open file, as for a body held in memory.
bool Transfer::CloseDownloadFile() {
    if (fd < 0) return true;
    int rc = ::close(fd);
    // Cleared whatever close returned: Linux releases the descriptor even on an error, and closing
    // the number again could hit a file opened since.
    fd = -1;
    if (rc != 0 && errno != EINTR) {
        failure = CannotWrite(request.downloadFile, errno);
        return false;
    }
    std::lock_guard lock(fileMutex);
    // An abort may have removed the file in the meantime; it must not count as kept then.
    fileKept = !fileRemoved;
    return true;
}

// Lets Setup leave out its own default where the caller gave that header, in any case:
// "content-type" counts as "Content-Type".
bool Transfer::HasRequestHeader(const char* name) const {
    for (auto& h : request.headers)
        if (EqualsIgnoreCase(h.first, name)) return true;
    return false;
}

void Transfer::ResetBody() {
    statusLine.clear();
    response.headers.clear();
    response.data.clear();
    response.contentLength = -1;
    response.bodyBytes = 0;
    // ftruncate does not move the file position. Without the lseek, the next write would land at
    // the old offset and leave a gap of zero bytes before it. An earlier failure is kept, as it is
    // the first cause.
    if (fd >= 0 && (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) && failure.empty())
        failure = CannotWrite(request.downloadFile, errno);
    received.store(0, std::memory_order_relaxed);
    expected.store(-1, std::memory_order_relaxed);
    // The digest must cover the last response's body only, not that of a redirect before it.
    if (md5) md5->Restart();
}

// `reused` must come already reset, because only the options needed here are set. On false the
// handle may still be in `easy`, and the caller has to release it.
bool Transfer::Setup(CURL* reused, bool fresh) {
    easy = reused ? reused : curl_easy_init();
    if (!easy) {
        error = "libcurl could not create a transfer";
        return false;
    }
    if (request.computeMd5) {
        try {
            md5 = std::make_unique<Md5Stream>();
        } catch (const std::exception& e) {
            error = std::string("cannot compute the body's digest: ") + e.what();
            return false;
        }
    }
    if (!request.downloadFile.empty() && !OpenDownloadFile()) return false;
    errorBuffer[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Lets the transfer thread find this object again from the handle curl reports as done.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps curl from using signals for timeouts, which would not do with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A secure request stays secure: no redirect from it to plain HTTP.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, IsHttps(request.url) ? "https" : "http,https");
    // With a limit of 0 the 3xx answer itself becomes the response.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.redirectLimit > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(request.redirectLimit));
    // Otherwise a proxy's answer to CONNECT would reach OnHeader and look like a response of the
    // server.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    // Seconds become milliseconds, rounded to the nearest: 0.25 gives 250. Zero or less sets no
    // limit on the whole transfer.
    if (request.timeout > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout * 1000.0 + 0.5));
    const WebRequest::Limits& limits = request.limits;
    // Capped at one day, 86400000 ms, which fits even a 32-bit long.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(limits.connectTimeout, 86400.0) * 1000.0 + 0.5));
    // curl needs both the rate and the period, so one without the other sets nothing.
    if (limits.lowSpeedBytes > 0 && limits.lowSpeedSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT,
                         static_cast<long>(std::min<int64_t>(limits.lowSpeedBytes, 1L << 30)));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedSeconds));
    }
    // Asked for while the validation rules have changed but older transfers still run: the
    // connection is neither taken from the cache, where it was checked under the old rules, nor
    // left there.
    if (fresh) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }

    // Certificates: our verification (chain, host, process decision) replaces curl's own.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    // A resumed session skips the certificate exchange, and with it our check.
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Transfer::OnSslContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);

    // curl keeps the pointer without copying, so the text is static. A null pointer would make
    // curl ask a read callback for the body instead of sending an empty one.
    static const char kEmptyBody[] = "";
    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
        } else {
            // Changes only the verb; the POST fields below still make curl send the body, so a PUT
            // travels like a POST under another name.
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        // The explicit size lets a body contain zero bytes; curl would otherwise measure it as a C
        // string.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(
            easy, CURLOPT_POSTFIELDS,
            request.body.empty() ? kEmptyBody : reinterpret_cast<const char*>(request.body.data()));
    }

    // curl takes "Name:" as an order to drop a header and "Name;" as one to send it without a
    // value, so an empty value needs the semicolon.
    for (auto& [name, value] : request.headers)
        AppendHeader(value.empty() ? name + ";" : name + ": " + value);
    // An empty type gives "Content-Type:", which stops curl from adding its form default.
    if (request.hasBody && !HasRequestHeader("Content-Type"))
        AppendHeader(request.contentType.empty() ? "Content-Type:" : "Content-Type: " + request.contentType);
    // Stops curl from sending "Expect: 100-continue" with a larger body and waiting for the
    // server's go-ahead.
    if (!HasRequestHeader("Expect")) AppendHeader("Expect:");
    // curl does not copy the list; it has to live until the transfer ends, and the destructor
    // frees it.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    return true;
}

// The order matters: the file is closed first, because close may set `failure`, and only then is
// the outcome chosen. `failure` comes before curl's code, and that before the HTTP status.
void Transfer::Finish(CURLcode code) {
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.code);
    curl_off_t sent = 0, firstByte = 0, total = 0;
    // The times are microseconds since the start: a request sent at 120000 and answered at 170000
    // gives 0.05 seconds.
    if (curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &sent) == CURLE_OK &&
        curl_easy_getinfo(easy, CURLINFO_STARTTRANSFER_TIME_T, &firstByte) == CURLE_OK && firstByte >= sent)
        response.firstByteSeconds = static_cast<double>(firstByte - sent) / 1e6;
    if (curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &total) == CURLE_OK && total > 0)
        response.totalSeconds = static_cast<double>(total) / 1e6;
    response.bodyBytes = received.load(std::memory_order_relaxed);
    if (code == CURLE_OK && failure.empty()) CloseDownloadFile();
    // An error page or a partial body must not stay at the path as if it were the download.
    if (code != CURLE_OK || !failure.empty() || response.code >= 400) {
        RemoveDownloadFile();
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // A callback that stops the transfer shows up in curl as a plain write error; the reason it
    // recorded says more.
    if (!failure.empty()) {
        result = WebRequestResult::ConnectionError;
        error = failure;
        return;
    }
    if (code != CURLE_OK) {
        std::string text = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (tls->checked && tls->rejected)
            text += " (certificate rejected for " + tls->host + ": " + ToString(tls->errors) + ")";
        if (code == CURLE_UNSUPPORTED_PROTOCOL && IsHttps(request.url)) {
            // curl names only the scheme it would not follow; say which redirect was refused.
            char* target = nullptr;
            curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &target);
            if (!target || IsHttps(target)) curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target);
            if (target && !IsHttps(target))
                text = std::string("refused a redirect from an https:// address to ") + target +
                       ": an https:// request follows https:// redirects only";
        }
        result = WebRequestResult::ConnectionError;
        error = std::move(text);
        return;
    }
    // Set before the status is looked at, so a 404 body gets its digest too.
    if (md5) response.md5Hex = md5->Hex();
    if (response.code >= 400) {
        result = WebRequestResult::ProtocolError;
        error = StatusText();
        return;
    }
    result = WebRequestResult::Success;
}

bool Transfer::IsRedirectStatus() const {
    // "HTTP/1.1 302 Found", "HTTP/2 301"
    size_t space = statusLine.find(' ');
    // The status code starts after the first space, so its first digit decides: in "HTTP/2 301"
    // the space is at 6 and the '3' at 7.
    return space != std::string::npos && space + 1 < statusLine.size() && statusLine[space + 1] == '3';
}

std::string Transfer::StatusText() const {
    std::string line = statusLine;
    if (line.empty()) line = "HTTP " + std::to_string(response.code);
    // "HTTP/2 404" carries no reason phrase; add the standard one.
    size_t firstSpace = line.find(' ');
    // A second space means a reason follows the code. "HTTP/2 404" has one space and becomes
    // "HTTP/2 404 Not Found"; a code unknown to ReasonPhrase stays bare.
    bool hasReason = firstSpace != std::string::npos && line.find(' ', firstSpace + 1) != std::string::npos;
    if (!hasReason)
        if (const char* reason = ReasonPhrase(response.code)) line += std::string(" ") + reason;
    return line;
}

// Returns `n` to go on; any other count makes curl end the transfer with a write error.
size_t Transfer::OnBody(char* ptr, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (self->cancelled.load(std::memory_order_relaxed) || !self->failure.empty()) return 0;
    const uint64_t total = self->received.load(std::memory_order_relaxed) + n;
    // Tested before the piece is stored: with a limit of 100 and 90 bytes received, a piece of 20
    // makes 110 and is refused whole.
    if (self->request.maxBodyBytes > 0 && total > self->request.maxBodyBytes) {
        self->failure = BodyTooLarge(self->request.maxBodyBytes);
        return 0;
    }
    if (self->fd >= 0) {
        if (!WriteAll(self->fd, ptr, n)) {
            self->failure = CannotWrite(self->request.downloadFile, errno);
            return 0;
        }
    } else {
        try {
            // Past what was reserved up front, a body that keeps to its announced length grows to
            // it in one step instead of doubling (which would hold twice a large body at once).
            std::vector<uint8_t>& data = self->response.data;
            const size_t needed = data.size() + n;
            // With 200 MiB announced and 64 MiB reserved, the first piece that no longer fits
            // raises the capacity straight to 200 MiB. A body longer than announced falls back to
            // the vector's own growth.
            if (needed > data.capacity() && self->response.contentLength > 0 &&
                static_cast<uint64_t>(self->response.contentLength) >= needed)
                data.reserve(static_cast<size_t>(self->response.contentLength));
            data.insert(data.end(), reinterpret_cast<uint8_t*>(ptr), reinterpret_cast<uint8_t*>(ptr) + n);
        } catch (...) {
            return 0;  // out of memory: curl fails the transfer
        }
    }
    try {
        if (self->md5) self->md5->Update(ptr, n);
    } catch (...) {
        return 0;
    }
    // Counted only once the piece is stored and hashed, so a refused piece does not show in the
    // progress or in `bodyBytes`.
    self->received.store(total, std::memory_order_relaxed);
    return n;
}

// curl passes one whole header line per call, including those of redirects and interim answers.
size_t Transfer::OnHeader(char* buffer, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    size_t n = size * count;
    try {
        ResponseHeaderLine line = ReadResponseHeaderLine(std::string_view(buffer, n));
        if (line.kind == ResponseHeaderLine::Kind::Status) {
            // A new response (after a redirect or an interim answer) replaces what came before.
            self->ResetBody();
            // Set after ResetBody, which clears it. IsRedirectStatus relies on it for the header
            // lines that follow.
            self->statusLine = std::move(line.value);
            return n;
        }
        if (line.kind != ResponseHeaderLine::Kind::Field) return n;
        if (line.contentLength) {
            const int64_t len = *line.contentLength;
            // A redirect's own body is not the one asked for (and not kept); the cap
            // still counts whatever body arrives.
            const uint64_t cap = self->request.maxBodyBytes;
            // Refuses a body that is too large from its announced length, before any of it
            // arrives. OnBody still checks the real bytes, as the header may be absent.
            if (cap > 0 && static_cast<uint64_t>(len) > cap && !self->IsRedirectStatus()) {
                self->failure = BodyTooLarge(cap);
                return 0;
            }
            self->response.contentLength = len;
            self->expected.store(len, std::memory_order_relaxed);
            // A body that goes to a file needs no memory here.
            if (self->fd < 0)
                self->response.data.reserve(static_cast<size_t>(std::min<int64_t>(len, kMaxReserve)));
        }
        self->response.headers.emplace_back(std::move(line.name), std::move(line.value));
    } catch (...) {
        // Exceptions must not pass through curl's C code; 0 ends the transfer instead.
        return 0;
    }
    return n;
}

// Called for each new TLS connection, so a redirect to another host comes through here again.
CURLcode Transfer::OnSslContext(CURL* curl, void* sslContext, void* user) {
    auto* self = static_cast<Transfer*>(user);
    try {
        char* effective = nullptr;
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
        // The effective URL names the host being connected to now; the request's own address would
        // be the wrong name to check after a redirect.
        self->tls->host = HostOfUrl(effective ? effective : self->request.url.c_str());
        // Clears the verdict of an earlier connection, so Finish does not report it for this one.
        self->tls->checked = false;
        self->tls->rejected = false;

        std::string error;
        if (!AttachTlsCheck(sslContext, self->tls, &error)) {
            std::snprintf(self->errorBuffer, sizeof self->errorBuffer, "Cannot load trusted certificates: %s",
                          error.c_str());
            return CURLE_SSL_CACERT_BADFILE;
        }
        return CURLE_OK;
    } catch (...) {
        return CURLE_SSL_CERTPROBLEM;
    }
}

}  // namespace kestrel::detail
