/*
 * Takes a request from its address to its result: Create sorts the address, a poll once a frame
 * starts pending requests and lands finished ones, and handles read the outcome from a shared
 * Impl. HTTP requests travel as a Transfer to the transfer threads and return through a done list
 * guarded by net.mutex; file reads and invalid addresses complete inside Start. Net() lists each
 * unfinished Impl by raw pointer, and a running Transfer points back through owner until the
 * request lets go of it. Settings must be made before the start. A WebFetch has no Impl and
 * reports through a callback set on its transfer.
 */
#include "engine/net/WebRequest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/core/Strings.h"
#include "engine/io/Digest.h"
#include "engine/net/CertificateValidation.h"
#include "engine/net/detail/HttpText.h"
#include "engine/net/detail/TlsTrust.h"
#include "engine/net/detail/Transfer.h"
#include "engine/net/detail/TransferThreads.h"
#include "engine/render/Texture2D.h"

namespace kestrel {

using detail::BodyTooLarge;
using detail::CannotWrite;
using detail::EnsureTransferThreads;
using detail::HandOver;
using detail::IsTokenChar;
using detail::Net;
using detail::PercentDecode;
using detail::RequestSpec;
using detail::Response;
using detail::TakeBack;
using detail::Transfer;
using detail::WriteAll;

namespace {

// Accessors return references, so an empty handle needs a string that outlives the call.
const std::string& EmptyString() {
    static const std::string empty;
    return empty;
}

void EnsureHook() {
    // The hook flag, the request list and the polling flag are used without net.mutex, so requests
    // have to be created, polled and dropped on one thread.
    auto& net = Net();
    if (net.hookRegistered) return;
    // Engine::Reset keeps hooks, so one registration serves the whole process.
    Engine::Get().AddHook(FramePhase::BeforeRoutines, [] { WebRequest::PollAll(); });
    net.hookRegistered = true;
}

}  // namespace

// ---- one request ----

struct WebRequest::Impl : std::enable_shared_from_this<WebRequest::Impl> {
    // A bad address does not throw at creation. It makes an Invalid request, which fails with
    // invalidReason when it is started.
    enum class Kind { Http, File, Invalid };
    // HTTP requests pass through all three states. File and invalid requests go from Pending
    // straight to Done, as does a request aborted before its start.
    enum class State { Pending, Running, Done };

    RequestSpec request;
    Kind kind = Kind::Invalid;
    std::string filePath;
    std::string invalidReason;

    State state = State::Pending;
    std::shared_ptr<Transfer> transfer;  // while running over HTTP

    Response response;
    WebRequestResult result = WebRequestResult::InProgress;
    std::string error;
    std::shared_ptr<Texture2D> texture;
    bool textureTried = false;

    // Registers a raw pointer, because shared ownership is not set up yet while the constructor
    // runs. PollAll obtains its strong references later through weak_from_this.
    Impl() { Net().requests.push_back(this); }
    // Dropping the last handle cancels a running transfer and takes the pointer off the list, so
    // neither the transfer nor a later poll reaches a destroyed request.
    ~Impl() {
        CancelTransfer();
        Unregister();
    }

    void Unregister() {
        auto& list = Net().requests;
        // Does nothing when the pointer is already gone, which is the usual case in the destructor
        // after Complete.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }

    // The single way into Done, for success, failure and abort alike. Leaving the list here means
    // that later polls no longer look at the request.
    void Complete(WebRequestResult r, std::string text) {
        CancelTransfer();
        result = r;
        error = std::move(text);
        state = State::Done;
        Unregister();
    }

    /// Takes the outcome of the transfer the thread handed back.
    void Land(Transfer& t) {
        --Net().workers[t.worker].assigned;
        // Both links are cut before Complete, so its CancelTransfer finds nothing to take back.
        // The transfer itself stays valid, because PollAll's list still holds a reference.
        transfer.reset();
        t.owner = nullptr;
        response = std::move(t.response);
        Complete(t.result, std::move(t.error));
    }

    /// Lets go of a running transfer; its transfer thread drops it.
    void CancelTransfer() {
        if (!transfer) return;
        // Cleared first, so that PollAll skips the transfer if it already waits in the done list.
        transfer->owner = nullptr;
        TakeBack(std::move(transfer));  // a retry may reuse the download file's path at once
    }

    /// Starts a pending request. File reads and invalid addresses complete here.
    void Start() {
        // Makes a second start harmless, as when Send has already started a request.
        if (state != State::Pending) return;
        switch (kind) {
            case Kind::Invalid:
                Complete(WebRequestResult::ConnectionError, invalidReason);
                return;
            case Kind::File:
                ReadFile();
                return;
            case Kind::Http:
                StartTransfer();
                return;
        }
    }

    // Reads the whole file on the calling thread, into memory or into the download file, and ends
    // in Complete on every path. The request therefore never enters Running.
    void ReadFile() {
        auto fail = [&](int err) {
            Complete(WebRequestResult::ConnectionError,
                     "Cannot read file '" + filePath + "': " + std::strerror(err));
        };
        int fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return fail(errno);
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            // Saved because close() may overwrite errno.
            int err = errno;
            ::close(fd);
            return fail(err);
        }
        // Opening a directory for reading succeeds, so it is refused here, before a download file
        // is created or emptied.
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            return fail(EISDIR);
        }
        const uint64_t cap = request.maxBodyBytes;
        // Only a regular file's size is known ahead, and a cap of 0 means no limit. Pipes, devices
        // and files that grow while being read are held to the cap by the running total below.
        if (cap > 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > cap) {
            ::close(fd);
            return Complete(WebRequestResult::ConnectionError, BodyTooLarge(cap));
        }
        // The copy's destination when the body goes to a download file.
        int out = -1;
        const std::string& outPath = request.downloadFile;
        // The reason is passed by value and so is built from errno before the closes below can
        // change it. A partly written download file is removed.
        auto failCopy = [&](std::string reason) {
            ::close(fd);
            if (out >= 0) {
                ::close(out);
                ::unlink(outPath.c_str());
            }
            Complete(WebRequestResult::ConnectionError, std::move(reason));
        };
        if (!outPath.empty()) {
            // O_TRUNC empties an existing file at this path, and a later failure unlinks it, so no
            // partial copy is left under the name.
            out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (out < 0) return failCopy(CannotWrite(outPath, errno));
        }
        std::unique_ptr<Md5Stream> md5;
        if (request.computeMd5) md5 = std::make_unique<Md5Stream>();
        std::vector<uint8_t> bytes;
        // Reserves for the expected size to spare reallocations; the loop still reads to the end
        // of the file, whatever the size said.
        if (out < 0 && S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
        uint64_t total = 0;
        uint8_t buffer[65536];
        while (true) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                return failCopy("Cannot read file '" + filePath + "': " + std::strerror(errno));
            }
            total += static_cast<uint64_t>(n);
            // A body of exactly the cap passes. With a cap of 100000, reads of 65536 and 40000
            // bytes bring the total to 105536 and the copy fails before the second block is
            // stored.
            if (cap > 0 && total > cap) return failCopy(BodyTooLarge(cap));
            if (md5) md5->Update(buffer, static_cast<size_t>(n));
            if (out < 0) {
                bytes.insert(bytes.end(), buffer, buffer + n);
            } else if (!WriteAll(out, reinterpret_cast<const char*>(buffer), static_cast<size_t>(n))) {
                return failCopy(CannotWrite(outPath, errno));
            }
        }
        ::close(fd);
        fd = -1;
        if (out >= 0) {
            // A delayed write error may show up only at close, so its result counts as part of the
            // copy. EINTR is let through, since Linux has released the descriptor by then.
            int rc = ::close(out);
            out = -1;
            if (rc != 0 && errno != EINTR) {
                int err = errno;
                ::unlink(outPath.c_str());
                return Complete(WebRequestResult::ConnectionError, CannotWrite(outPath, err));
            }
        }
        // With a download file the vector is empty, and bodyBytes alone tells the size. The length
        // is what was actually read, not what fstat reported.
        response.data = std::move(bytes);
        response.bodyBytes = total;
        response.contentLength = static_cast<int64_t>(total);
        if (md5) response.md5Hex = md5->Hex();
        Complete(WebRequestResult::Success, {});
    }

    void StartTransfer() {
        std::string setupError;
        if (!EnsureTransferThreads(&setupError))
            return Complete(WebRequestResult::ConnectionError, setupError);
        auto t = std::make_shared<Transfer>();
        std::vector<uint8_t> body = std::move(request.body);  // moved, not copied: only the transfer sends it
        // The body was moved out first, so this copy does not duplicate it. The request keeps its
        // own address, method and settings, which the accessors go on reading during the transfer.
        t->request = request;
        t->request.body = std::move(body);
        // The links and the state are set before HandOver, because another thread may begin work
        // on the transfer as soon as it has it.
        t->owner = this;
        transfer = t;
        state = State::Running;
        HandOver(std::move(t));
    }
};

// ---- handle ----

WebRequest::WebRequest() = default;

WebRequest WebRequest::Create(std::string method, const std::string& url, std::vector<uint8_t> body,
                              bool hasBody, const std::string& contentType) {
    EnsureHook();
    auto impl = std::make_shared<Impl>();
    // Copied at creation, so a later SetDefaultLimits leaves this request as it is.
    impl->request.limits = Net().defaultLimits;
    impl->request.method = std::move(method);
    impl->request.url = url;
    impl->request.body = std::move(body);
    impl->request.hasBody = hasBody;
    impl->request.contentType = contentType;

    size_t sep = url.find("://");
    bool hasScheme =
        sep != std::string::npos && sep > 0 &&
        std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(sep), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        });
    if (url.empty()) {
        impl->invalidReason = "Empty address";
    } else if (!hasScheme) {
        impl->kind = Impl::Kind::File;
        // A plain path is used as it stands; percent escapes are decoded only in file addresses.
        impl->filePath = url;
    } else {
        std::string scheme = AsciiLower(url.substr(0, sep));
        std::string rest = url.substr(sep + 3);
        if (scheme == "http" || scheme == "https") {
            impl->kind = Impl::Kind::Http;
        } else if (scheme == "file") {
            // Removes the nine letters of the host name and keeps the slash: "localhost/tmp/a"
            // becomes "/tmp/a". Any other host leaves a rest without a leading slash and is
            // refused below.
            if (rest.starts_with("localhost/")) rest = rest.substr(9);
            if (rest.empty() || rest[0] != '/') {
                impl->invalidReason = "Unsupported file address (only local files can be read): " + url;
            } else {
                std::string path = PercentDecode(rest);
                // Has to follow the decoding, since "%00" turns into a NUL only there, and open()
                // would cut the path at it.
                if (path.find('\0') != std::string::npos)
                    impl->invalidReason = "Invalid file address: " + url;
                else {
                    impl->kind = Impl::Kind::File;
                    impl->filePath = std::move(path);
                }
            }
        } else {
            impl->invalidReason = "Unsupported protocol '" + scheme + "' in address " + url;
        }
    }
    if (impl->kind != Impl::Kind::File && impl->kind != Impl::Kind::Http) impl->kind = Impl::Kind::Invalid;
    return WebRequest(std::move(impl));
}

WebRequest WebRequest::Get(const std::string& url) {
    return Create("GET", url, {}, false, {});
}

WebRequest WebRequest::Post(const std::string& url, std::vector<uint8_t> body,
                            const std::string& contentType) {
    // hasBody is true even for an empty vector, which keeps an empty POST distinct from a request
    // without a body.
    return Create("POST", url, std::move(body), true, contentType);
}

WebRequest WebRequest::Post(const std::string& url, const std::string& body, const std::string& contentType) {
    return Create("POST", url, std::vector<uint8_t>(body.begin(), body.end()), true, contentType);
}

WebRequest WebRequest::Put(const std::string& url, std::vector<uint8_t> body,
                           const std::string& contentType) {
    return Create("PUT", url, std::move(body), true, contentType);
}

// Guards the setters: an empty handle or a started request throws std::logic_error. The transfer
// works on a copy of the settings, so a change after the start would not reach it.
void WebRequest::RequireNotStarted(const char* what) const {
    if (!impl_) throw std::logic_error(std::string("WebRequest::") + what + ": empty request");
    if (impl_->state != Impl::State::Pending)
        throw std::logic_error(std::string("WebRequest::") + what + ": the request has already started");
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    RequireNotStarted("SetRequestHeader");
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar))
        throw std::invalid_argument("WebRequest::SetRequestHeader: invalid header name '" + name + "'");
    // The explicit length 3 keeps the NUL in the search set; without it the literal would end at
    // the NUL. A line break in a value would begin a new header line.
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw std::invalid_argument("WebRequest::SetRequestHeader: the value of header '" + name +
                                    "' holds a line break or NUL");
    if (EqualsIgnoreCase(name, "Content-Length") || EqualsIgnoreCase(name, "Transfer-Encoding"))
        throw std::invalid_argument("WebRequest::SetRequestHeader: header '" + name +
                                    "' is set by the transfer itself");
    // Names match in any letter case, so each is kept once. Setting "Accept" and then "accept"
    // leaves the first spelling and place with the second value.
    for (auto& h : impl_->request.headers)
        if (EqualsIgnoreCase(h.first, name)) {
            h.second = value;
            return;
        }
    impl_->request.headers.emplace_back(name, value);
}

void WebRequest::SetTimeout(double seconds) {
    RequireNotStarted("SetTimeout");
    // The comparison is false for NaN as well, so NaN, zero and negative values all store 0.
    impl_->request.timeout = seconds > 0 ? seconds : 0.0;
}

void WebRequest::SetRedirectLimit(int limit) {
    RequireNotStarted("SetRedirectLimit");
    impl_->request.redirectLimit = std::max(0, limit);
}

void WebRequest::SetConnectTimeout(double seconds) {
    RequireNotStarted("SetConnectTimeout");
    // Infinity and NaN are turned into 0 here, whereas SetDefaultLimits throws for them.
    impl_->request.limits.connectTimeout = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

void WebRequest::SetLowSpeedLimit(int64_t bytesPerSecond, int seconds) {
    RequireNotStarted("SetLowSpeedLimit");
    impl_->request.limits.lowSpeedBytes = std::max<int64_t>(0, bytesPerSecond);
    impl_->request.limits.lowSpeedSeconds = std::max(0, seconds);
}

void WebRequest::SetMaxBodyBytes(uint64_t maxBytes) {
    RequireNotStarted("SetMaxBodyBytes");
    // 0 lifts the cap.
    impl_->request.maxBodyBytes = maxBytes;
}

void WebRequest::SetDownloadFile(const std::string& path) {
    RequireNotStarted("SetDownloadFile");
    // The path ends up as a C string, which would stop at the NUL and name a different file.
    if (path.find('\0') != std::string::npos)
        throw std::invalid_argument("WebRequest::SetDownloadFile: the path holds a NUL");
    impl_->request.downloadFile = path;
}

WebRequest& WebRequest::Send() {
    // Only HTTP requests start early. File and invalid requests stay pending until the next poll,
    // so Send itself does not read a file.
    if (!impl_ || impl_->state != Impl::State::Pending || impl_->kind != Impl::Kind::Http) return *this;
    impl_->Start();  // on its way to a transfer thread, which starts it at once
    return *this;
}

void WebRequest::ComputeMd5() {
    RequireNotStarted("ComputeMd5");
    impl_->request.computeMd5 = true;
}

const std::string& WebRequest::md5() const {
    return impl_ && impl_->state == Impl::State::Done ? impl_->response.md5Hex : EmptyString();
}

void WebRequest::Abort() {
    if (!impl_ || impl_->state == Impl::State::Done) return;
    // Cancels a running transfer. A pending request leaves the list and is therefore not started
    // by the next poll.
    impl_->Complete(WebRequestResult::Aborted, "Request aborted");
}

bool WebRequest::Wait(double timeoutSeconds) {
    if (!impl_) return true;
    auto keep = impl_;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    // A negative or zero time-out still gets this start and one poll before Wait gives up.
    Send();
    auto& net = Net();
    while (true) {
        if (net.polling) return isDone();  // called from inside a poll: nothing can progress here
        PollAll();
        if (isDone()) return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Taken only after PollAll, which locks the same mutex, and released at the end of each
        // round.
        std::unique_lock lock(net.mutex);
        // Any finished transfer ends the wait, including another request's; the next round lands
        // it and checks again. Rounds last at most 100 ms, so pending requests get polled too:
        // with 250 ms and nothing finishing, the waits are about 100, 100 and 50 ms.
        net.finished.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(100)),
                                [&net] { return !net.done.empty(); });
    }
}

void WebRequest::PollAll() {
    auto& net = Net();
    // A nested call returns at once, so the outer poll's lists are not worked on twice. The Reset
    // object lowers the flag even when a start or a landing throws.
    if (net.polling) return;
    net.polling = true;
    struct Reset {
        ~Reset() { Net().polling = false; }
    } reset;
    // Strong references keep every request alive through the poll.
    std::vector<std::shared_ptr<Impl>> live;
    live.reserve(net.requests.size());
    // Collected before any start, because Start may complete a request, which erases it from
    // net.requests and would upset this loop.
    for (Impl* r : net.requests)
        if (r->state == Impl::State::Pending)
            if (auto s = r->weak_from_this().lock()) live.push_back(std::move(s));
    for (auto& r : live)
        r->Start();
    std::vector<std::shared_ptr<Transfer>> finished;
    {
        std::lock_guard lock(net.mutex);
        // The swap keeps the lock short, so landing runs without it. A transfer that finishes
        // after this point waits for the next poll.
        finished.swap(net.done);
    }
    for (auto& t : finished) {
        if (!t->owner) continue;  // aborted or dropped meanwhile
        // A set owner means a living request, since its destructor clears the link. The strong
        // reference keeps it alive until Land has returned.
        std::shared_ptr<Impl> owner = t->owner->shared_from_this();
        owner->Land(*t);
    }
}

size_t WebRequest::activeCount() {
    // Counts pending and running requests; Complete removes the finished ones.
    return Net().requests.size();
}

int WebRequest::connectionsPerHost() {
    // The per-host limit counts once for each transfer thread, so the total is the product: 2
    // threads with 6 connections each would give 12.
    return detail::kTransferThreads * detail::kConnectionsPerHost;
}

void WebRequest::SetDefaultLimits(const Limits& limits) {
    // Out-of-range values throw here instead of being clamped as in the setters of a single
    // request, and the old defaults then stay in force.
    if (!std::isfinite(limits.connectTimeout) || limits.connectTimeout < 0)
        throw std::invalid_argument("WebRequest: the connect time-out must be 0 or more seconds");
    if (limits.lowSpeedBytes < 0 || limits.lowSpeedSeconds < 0)
        throw std::invalid_argument(
            "WebRequest: the low-speed limit must be 0 or more bytes a second for 0 or more seconds");
    Net().defaultLimits = limits;
}

WebRequest::Limits WebRequest::defaultLimits() {
    return Net().defaultLimits;
}

void WebRequest::SetTrustedCaFile(const std::string& path, bool replaceSystemRoots) {
    // The roots change before the generation goes up, so code that reacts to the new generation
    // finds them in place. If this call throws, the generation stays as it was.
    detail::SetTrustedRoots(path, replaceSystemRoots);
    CertificateValidation::BumpGeneration();
}

// ---- results ----

bool WebRequest::isDone() const {
    // An empty handle counts as done, so a loop that waits for isDone() ends.
    return !impl_ || impl_->state == Impl::State::Done;
}

float WebRequest::progress() const {
    // Done includes failed and aborted requests, so 1 does not mean success.
    if (isDone()) return 1.0f;
    if (!impl_->transfer) return 0.0f;
    const int64_t expected = impl_->transfer->expected.load(std::memory_order_relaxed);
    // Without a known length the progress stays 0 until the request is done. Otherwise 50 of 200
    // bytes give 0.25, and the clamp holds the value at 1 if more arrives than expected.
    if (expected <= 0) return 0.0f;
    const uint64_t received = impl_->transfer->received.load(std::memory_order_relaxed);
    double p = static_cast<double>(received) / static_cast<double>(expected);
    return static_cast<float>(std::clamp(p, 0.0, 1.0));
}

const std::string& WebRequest::url() const {
    return impl_ ? impl_->request.url : EmptyString();
}

const std::string& WebRequest::method() const {
    return impl_ ? impl_->request.method : EmptyString();
}

WebRequestResult WebRequest::result() const {
    return impl_ ? impl_->result : WebRequestResult::Aborted;
}

const std::string& WebRequest::error() const {
    static const std::string noRequest = "no request";
    return impl_ ? impl_->error : noRequest;
}

long WebRequest::responseCode() const {
    return impl_ ? impl_->response.code : 0;
}

std::string WebRequest::GetResponseHeader(const std::string& name) const {
    std::string out;
    if (!impl_) return out;
    // Joins repeated headers in the order received: values "a" and "b" give "a, b". Empty values
    // at the front add no separator.
    for (auto& [n, v] : impl_->response.headers) {
        if (!EqualsIgnoreCase(n, name)) continue;
        if (!out.empty()) out += ", ";
        out += v;
    }
    return out;
}

const std::vector<WebRequest::Header>& WebRequest::responseHeaders() const {
    static const std::vector<Header> none;
    return impl_ ? impl_->response.headers : none;
}

const std::vector<uint8_t>& WebRequest::data() const {
    static const std::vector<uint8_t> none;
    return impl_ ? impl_->response.data : none;
}

std::vector<uint8_t> WebRequest::TakeData() {
    // Moves the body out, so data() and text() are empty afterwards while downloadedBytes() keeps
    // its count. A texture has to be asked for before this call, as it is decoded from the same
    // bytes.
    if (!impl_ || impl_->state != Impl::State::Done) return {};
    return std::exchange(impl_->response.data, {});
}

std::string WebRequest::text() const {
    const auto& d = data();
    // Copies the bytes unchanged; the response's character set is not looked at.
    return std::string(d.begin(), d.end());
}

uint64_t WebRequest::downloadedBytes() const {
    if (!impl_) return 0;
    // Reads the live counter while the transfer runs, then the final size that Land stored.
    if (impl_->transfer) return impl_->transfer->received.load(std::memory_order_relaxed);
    return impl_->response.bodyBytes;
}

std::shared_ptr<Texture2D> WebRequest::texture() const {
    if (!impl_ || impl_->state != Impl::State::Done || impl_->result != WebRequestResult::Success)
        return nullptr;
    // Decodes on the first call only. The flag is set before the attempt, so a body that is no
    // image is not decoded again and later calls return null.
    if (!impl_->textureTried) {
        impl_->textureTried = true;
        auto tex = std::make_shared<Texture2D>();
        if (tex->LoadImage(impl_->response.data)) {
            // The name is the last path part without query or fragment: "img/a.png?v=2" gives
            // "a.png".
            std::string name = impl_->request.url.substr(0, impl_->request.url.find_first_of("?#"));
            size_t slash = name.find_last_of('/');
            tex->SetName(slash == std::string::npos ? name : name.substr(slash + 1));
            impl_->texture = std::move(tex);
        }
    }
    return impl_->texture;
}

// ---- fetches ----

std::shared_ptr<WebFetch> WebFetch::Start(Options options, Callback done, std::string* error) {
    // Stands in when the caller passes no error string, so the failure paths below can write
    // without a check.
    std::string unused;
    if (!error) error = &unused;
    const size_t sep = options.url.find("://");
    const std::string scheme =
        sep == std::string::npos ? std::string() : AsciiLower(options.url.substr(0, sep));
    // Unlike WebRequest, a fetch refuses file addresses and plain paths, and reports it at once
    // through a null return.
    if (scheme != "http" && scheme != "https") {
        *error = "WebFetch: not an http:// or https:// address: " + options.url;
        return nullptr;
    }
    if (options.downloadFile.find('\0') != std::string::npos) {
        *error = "WebFetch: the download file's path holds a NUL";
        return nullptr;
    }
    if (!EnsureTransferThreads(error)) return nullptr;
    auto t = std::make_shared<Transfer>();
    t->request.method = "GET";
    t->request.url = std::move(options.url);
    t->request.maxBodyBytes = options.maxBodyBytes;
    t->request.computeMd5 = options.computeMd5;
    t->request.downloadFile = std::move(options.downloadFile);
    t->request.limits = options.limits;
    // No owner is set on this transfer, so its outcome leaves through this callback and not
    // through Land. The body and texts are moved out of the finished transfer, not copied.
    t->onFinished = [done = std::move(done)](Transfer& finished) {
        Outcome outcome;
        outcome.result = finished.result;
        outcome.error = std::move(finished.error);
        outcome.code = finished.response.code;
        outcome.data = std::move(finished.response.data);
        outcome.bodyBytes = finished.response.bodyBytes;
        outcome.md5 = std::move(finished.response.md5Hex);
        outcome.firstByteSeconds = finished.response.firstByteSeconds;
        outcome.totalSeconds = finished.response.totalSeconds;
        if (done) done(outcome);
    };
    // Created before HandOver gives the local reference away, and so that a failed allocation
    // leaves nothing running.
    auto fetch = std::make_shared<WebFetch>(t);
    HandOver(std::move(t));
    return fetch;
}

void WebFetch::Cancel() {
    // Empties the member, so a second Cancel finds null and returns.
    std::shared_ptr<Transfer> t = std::move(transfer_);
    if (!t || t->claimed.exchange(true)) return;  // it ended: its callback has the outcome
    TakeBack(std::move(t));
}

}  // namespace kestrel
