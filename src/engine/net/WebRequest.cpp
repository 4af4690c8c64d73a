#include "engine/net/WebRequest.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/io/Digest.h"
#include "engine/net/CertificateValidation.h"
#include "engine/net/ResponseHeaderLine.h"
#include "engine/render/Texture2D.h"

namespace kestrel {

namespace {

constexpr const char* kUserAgent = "Kestrel/1.0";
constexpr int64_t kMaxReserve = 64 * 1024 * 1024;
constexpr int kConnectionsPerHost = 3;  // on each transfer thread

const std::string& EmptyString() {
    static const std::string empty;
    return empty;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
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
            return nullptr;
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = HexValue(s[i + 1]);
            int lo = HexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// ---- trust and certificate checks ----

/// What one request's TLS verification found; shared with the connection's SSL context.
struct TlsCheck {
    std::string host;
    bool checked = false;
    bool rejected = false;
    SslPolicyErrors errors = SslPolicyErrors::None;
};

void FreeTlsCheck(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<std::shared_ptr<TlsCheck>*>(ptr);
}

int TlsCheckIndex() {
    static int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeTlsCheck);
    return index;
}

std::string OpenSslErrors() {
    std::string out;
    unsigned long e;
    while ((e = ERR_get_error()) != 0) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!out.empty()) out += "; ";
        out += buf;
    }
    return out.empty() ? "no certificates found" : out;
}

/// Trusted roots, built once per setting and shared by every connection.
struct TrustState {
    std::mutex mutex;
    std::string caFile;
    bool replaceSystemRoots = false;
    X509_STORE* store = nullptr;  // owned reference
};

TrustState& Trust() {
    static TrustState* state = new TrustState();
    return *state;
}

X509_STORE* BuildStore(const std::string& caFile, bool replaceSystemRoots, std::string* error) {
    X509_STORE* store = X509_STORE_new();
    if (!store) {
        *error = "out of memory";
        return nullptr;
    }
    ERR_clear_error();
    if (!replaceSystemRoots && X509_STORE_set_default_paths(store) != 1) {
        // No system roots is not fatal: the extra bundle may be all that is trusted.
        ERR_clear_error();
    }
    if (!caFile.empty() && X509_STORE_load_file(store, caFile.c_str()) != 1) {
        *error = OpenSslErrors();
        X509_STORE_free(store);
        return nullptr;
    }
    return store;
}

/// A new reference to the current trusted store, or null with `error`.
X509_STORE* AcquireStore(std::string* error) {
    auto& t = Trust();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.store) t.store = BuildStore(t.caFile, t.replaceSystemRoots, error);
    if (!t.store) return nullptr;
    X509_STORE_up_ref(t.store);
    return t.store;
}

std::string NameText(const X509_NAME* name) {
    if (!name) return {};
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return {};
    unsigned long flags =
        (XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB & ~XN_FLAG_SEP_MASK) | XN_FLAG_SEP_CPLUS_SPC;
    X509_NAME_print_ex(bio, name, 0, flags);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    std::string out(data ? data : "", len > 0 ? static_cast<size_t>(len) : 0);
    BIO_free(bio);
    return out;
}

bool HostMatches(X509* leaf, std::string host) {
    if (host.empty()) return false;
    if (host.size() > 1 && host.back() == '.') host.pop_back();
    unsigned char addr[16];
    if (inet_pton(AF_INET, host.c_str(), addr) == 1 || inet_pton(AF_INET6, host.c_str(), addr) == 1)
        return X509_check_ip_asc(leaf, host.c_str(), 0) == 1;
    return X509_check_host(leaf, host.data(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) ==
           1;
}

/// Replaces OpenSSL's chain check for our connections: chain, then host, then the process decision.
int VerifyServerCertificate(X509_STORE_CTX* ctx, void* arg) {
    auto* check = static_cast<TlsCheck*>(arg);
    try {
        CertificateInfo info;
        info.host = check->host;
        SslPolicyErrors errors = SslPolicyErrors::None;
        X509* leaf = X509_STORE_CTX_get0_cert(ctx);
        int chainOk = X509_verify_cert(ctx);
        if (!leaf) {
            errors |= SslPolicyErrors::RemoteCertificateNotAvailable;
        } else {
            if (chainOk != 1) {
                errors |= SslPolicyErrors::RemoteCertificateChainErrors;
                info.chainError = X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
            }
            if (!HostMatches(leaf, check->host)) errors |= SslPolicyErrors::RemoteCertificateNameMismatch;
            info.subject = NameText(X509_get_subject_name(leaf));
            info.issuer = NameText(X509_get_issuer_name(leaf));
            int len = i2d_X509(leaf, nullptr);
            if (len > 0) {
                info.der.resize(static_cast<size_t>(len));
                unsigned char* p = info.der.data();
                i2d_X509(leaf, &p);
            }
            STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx);
            if (!chain || sk_X509_num(chain) == 0) chain = X509_STORE_CTX_get0_untrusted(ctx);
            if (chain)
                for (int i = 0; i < sk_X509_num(chain); ++i)
                    info.chainSubjects.push_back(NameText(X509_get_subject_name(sk_X509_value(chain, i))));
            if (info.chainSubjects.empty()) info.chainSubjects.push_back(info.subject);
        }
        bool accept = CertificateValidation::Decide(info, errors);
        check->checked = true;
        check->errors = errors;
        check->rejected = !accept;
        if (accept) {
            X509_STORE_CTX_set_error(ctx, X509_V_OK);
            return 1;
        }
        if (X509_STORE_CTX_get_error(ctx) == X509_V_OK)
            X509_STORE_CTX_set_error(ctx, HasFlag(errors, SslPolicyErrors::RemoteCertificateNameMismatch)
                                              ? X509_V_ERR_HOSTNAME_MISMATCH
                                              : X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    } catch (...) {
        check->checked = true;
        check->rejected = true;
        X509_STORE_CTX_set_error(ctx, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
}

std::string HostOfUrl(const char* url) {
    if (!url) return {};
    std::string host;
    CURLU* u = curl_url();
    if (!u) return {};
    char* part = nullptr;
    if (curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) {
        host = part;
        curl_free(part);
    }
    curl_url_cleanup(u);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

// ---- the transfer thread ----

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

bool IsHttps(const std::string& url) {
    static const char kScheme[] = "https://";
    if (url.size() < sizeof kScheme - 1) return false;
    for (size_t i = 0; i + 1 < sizeof kScheme; ++i)
        if (Lower(url[i]) != kScheme[i]) return false;
    return true;
}

std::string BodyTooLarge(uint64_t maxBytes) {
    return "response body larger than " + std::to_string(maxBytes) + " bytes";
}

std::string CannotWrite(const std::string& path, int err) {
    return "Cannot write file '" + path + "': " + std::strerror(err);
}

/// Writes all of `data` at the file's position; false with errno set when the system refuses.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

/// What came back for a request.
struct Response {
    long code = 0;
    std::vector<WebRequest::Header> headers;
    int64_t contentLength = -1;
    std::vector<uint8_t> data;  // empty when the body went to the download file
    uint64_t bodyBytes = 0;     // body bytes received, wherever they went
    std::string md5Hex;  // when the request asked for it
};

/// One HTTP transfer. The main thread fills in the request, then hands it to the transfer thread,
/// which alone touches the rest until it hands the finished transfer back through NetState::done.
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

    ~Transfer() {
        if (headerList) curl_slist_free_all(headerList);
        if (fd >= 0) ::close(fd);
        std::lock_guard lock(fileMutex);
        if (fileOpened && !fileRemoved && !fileKept) ::unlink(request.downloadFile.c_str());
    }

    /// Creates or truncates the download file; false with `error` set when it cannot be opened.
    bool OpenDownloadFile() {
        std::lock_guard lock(fileMutex);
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

    /// Removes the download file of a request that failed or was let go; any thread.
    void RemoveDownloadFile() {
        std::lock_guard lock(fileMutex);
        if (!fileOpened || fileRemoved) return;
        ::unlink(request.downloadFile.c_str());
        fileRemoved = true;
        fileKept = false;
    }

    /// Closes the download file of a complete body; false with `failure` set when the system reports
    /// a write error only now.
    bool CloseDownloadFile() {
        if (fd < 0) return true;
        int rc = ::close(fd);
        fd = -1;
        if (rc != 0 && errno != EINTR) {
            failure = CannotWrite(request.downloadFile, errno);
            return false;
        }
        std::lock_guard lock(fileMutex);
        fileKept = !fileRemoved;
        return true;
    }

    bool HasRequestHeader(const char* name) const {
        for (auto& h : request.headers)
            if (EqualsIgnoreCase(h.first, name)) return true;
        return false;
    }
    void AppendHeader(const std::string& line) { headerList = curl_slist_append(headerList, line.c_str()); }

    /// Starts the body over (a new response after a redirect or an interim answer).
    void ResetBody() {
        statusLine.clear();
        response.headers.clear();
        response.data.clear();
        response.contentLength = -1;
        response.bodyBytes = 0;
        if (fd >= 0 && (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) && failure.empty())
            failure = CannotWrite(request.downloadFile, errno);
        received.store(0, std::memory_order_relaxed);
        expected.store(-1, std::memory_order_relaxed);
        if (md5) md5->Restart();
    }

    /// Makes the easy handle; false with `error` set when curl refuses.
    bool Setup(CURL* reused, bool fresh) {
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
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // A secure request stays secure: no redirect from it to plain HTTP.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, IsHttps(request.url) ? "https" : "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.redirectLimit > 0 ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(request.redirectLimit));
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        if (request.timeout > 0)
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout * 1000.0 + 0.5));
        const WebRequest::Limits& limits = request.limits;
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::min(limits.connectTimeout, 86400.0) * 1000.0 + 0.5));
        if (limits.lowSpeedBytes > 0 && limits.lowSpeedSeconds > 0) {
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT,
                             static_cast<long>(std::min<int64_t>(limits.lowSpeedBytes, 1L << 30)));
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedSeconds));
        }
        if (fresh) {
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        }

        // Certificates: our verification (chain, host, process decision) replaces curl's own.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Transfer::OnSslContext);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);

        static const char kEmptyBody[] = "";
        if (request.method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else {
            if (request.method == "POST") {
                curl_easy_setopt(easy, CURLOPT_POST, 1L);
            } else {
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            }
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                             request.body.empty() ? kEmptyBody : reinterpret_cast<const char*>(request.body.data()));
        }

        for (auto& [name, value] : request.headers)
            AppendHeader(value.empty() ? name + ";" : name + ": " + value);
        if (request.hasBody && !HasRequestHeader("Content-Type"))
            AppendHeader(request.contentType.empty() ? "Content-Type:" : "Content-Type: " + request.contentType);
        if (!HasRequestHeader("Expect")) AppendHeader("Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
        return true;
    }

    /// The outcome once curl reports the transfer finished.
    void Finish(CURLcode code) {
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.code);
        response.bodyBytes = received.load(std::memory_order_relaxed);
        if (code == CURLE_OK && failure.empty()) CloseDownloadFile();
        if (code != CURLE_OK || !failure.empty() || response.code >= 400) {
            RemoveDownloadFile();
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
        if (!failure.empty()) {
            result = WebRequestResult::ConnectionError;
            error = failure;
            return;
        }
        if (code != CURLE_OK) {
            std::string text =
                errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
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
        if (md5) response.md5Hex = md5->Hex();
        if (response.code >= 400) {
            result = WebRequestResult::ProtocolError;
            error = StatusText();
            return;
        }
        result = WebRequestResult::Success;
    }

    bool IsRedirectStatus() const {
        // "HTTP/1.1 302 Found", "HTTP/2 301"
        size_t space = statusLine.find(' ');
        return space != std::string::npos && space + 1 < statusLine.size() && statusLine[space + 1] == '3';
    }

    std::string StatusText() const {
        std::string line = statusLine;
        if (line.empty()) line = "HTTP " + std::to_string(response.code);
        // "HTTP/2 404" carries no reason phrase; add the standard one.
        size_t firstSpace = line.find(' ');
        bool hasReason =
            firstSpace != std::string::npos && line.find(' ', firstSpace + 1) != std::string::npos;
        if (!hasReason)
            if (const char* reason = ReasonPhrase(response.code)) line += std::string(" ") + reason;
        return line;
    }

    static size_t OnBody(char* ptr, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        size_t n = size * count;
        if (self->cancelled.load(std::memory_order_relaxed) || !self->failure.empty()) return 0;
        const uint64_t total = self->received.load(std::memory_order_relaxed) + n;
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
        self->received.store(total, std::memory_order_relaxed);
        return n;
    }

    static size_t OnHeader(char* buffer, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        size_t n = size * count;
        try {
            ResponseHeaderLine line = ReadResponseHeaderLine(std::string_view(buffer, n));
            if (line.kind == ResponseHeaderLine::Kind::Status) {
                // A new response (after a redirect or an interim answer) replaces what came before.
                self->ResetBody();
                self->statusLine = std::move(line.value);
                return n;
            }
            if (line.kind != ResponseHeaderLine::Kind::Field) return n;
            if (line.contentLength) {
                const int64_t len = *line.contentLength;
                // A redirect's own body is not the one asked for (and not kept); the cap
                // still counts whatever body arrives.
                const uint64_t cap = self->request.maxBodyBytes;
                if (cap > 0 && static_cast<uint64_t>(len) > cap && !self->IsRedirectStatus()) {
                    self->failure = BodyTooLarge(cap);
                    return 0;
                }
                self->response.contentLength = len;
                self->expected.store(len, std::memory_order_relaxed);
                if (self->fd < 0)
                    self->response.data.reserve(static_cast<size_t>(std::min<int64_t>(len, kMaxReserve)));
            }
            self->response.headers.emplace_back(std::move(line.name), std::move(line.value));
        } catch (...) {
            return 0;
        }
        return n;
    }

    static CURLcode OnSslContext(CURL* curl, void* sslContext, void* user) {
        auto* self = static_cast<Transfer*>(user);
        auto* ctx = static_cast<SSL_CTX*>(sslContext);
        try {
            char* effective = nullptr;
            curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
            self->tls->host = HostOfUrl(effective ? effective : self->request.url.c_str());
            self->tls->checked = false;
            self->tls->rejected = false;

            std::string error;
            X509_STORE* store = AcquireStore(&error);
            if (!store) {
                std::snprintf(self->errorBuffer, sizeof self->errorBuffer,
                              "Cannot load trusted certificates: %s", error.c_str());
                return CURLE_SSL_CACERT_BADFILE;
            }
            SSL_CTX_set_cert_store(ctx, store);  // takes our reference

            int index = TlsCheckIndex();
            delete static_cast<std::shared_ptr<TlsCheck>*>(SSL_CTX_get_ex_data(ctx, index));
            auto* holder = new std::shared_ptr<TlsCheck>(self->tls);
            SSL_CTX_set_ex_data(ctx, index, holder);
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
            SSL_CTX_set_cert_verify_callback(ctx, VerifyServerCertificate, holder->get());
            return CURLE_OK;
        } catch (...) {
            return CURLE_SSL_CERTPROBLEM;
        }
    }
};

/// One transfer thread: it owns its curl multi handle and every transfer handed to it.
struct Worker {
    std::vector<std::shared_ptr<Transfer>> toStart;   // under NetState::mutex
    std::vector<std::shared_ptr<Transfer>> toCancel;  // under NetState::mutex
    bool stopping = false;                            // under NetState::mutex
    int wakeFd = -1;  // an eventfd the thread waits on besides its sockets
    std::thread thread;
    int assigned = 0;  // main thread only: transfers handed over and not yet back
};

/// Two threads share the transfers (each takes the next one while it has fewer than the other), so
/// a stream of small requests is not held up by one thread's processing.
constexpr int kTransferThreads = 2;

/// The transfers' shared state. The main thread hands transfers to a worker (toStart, toCancel)
/// and takes finished ones back (done), under `mutex`.
struct NetState {
    std::mutex mutex;
    std::condition_variable finished;  // a transfer was handed back
    std::vector<std::shared_ptr<Transfer>> done;
    Worker workers[kTransferThreads];
    pid_t owner = 0;  // the process whose transfer threads run (a forked child starts its own)

    // Main thread only.
    std::vector<WebRequest::Impl*> requests;  // not yet done; owned by their handles
    bool hookRegistered = false;
    bool polling = false;
    WebRequest::Limits defaultLimits;
};

NetState& Net() {
    static NetState* state = new NetState();  // requests may outlive static teardown
    return *state;
}

void Wake(Worker& worker) {
    const uint64_t one = 1;
    if (worker.wakeFd >= 0) (void)!::write(worker.wakeFd, &one, sizeof one);
}

/// A transfer thread: runs its transfers on one curl multi handle until the process ends.
void RunTransfers(NetState& net, Worker& self) {
    CURLM* multi = nullptr;
    uint64_t multiGeneration = 0;  // validation generation the cached connections were checked under
    std::vector<std::shared_ptr<Transfer>> running;
    std::vector<std::shared_ptr<Transfer>> starting, cancelling, finished;
    // Easy handles of finished transfers, reset for the next ones: they keep their buffers.
    std::vector<CURL*> spare;
    constexpr size_t kSpareHandles = 16;

    auto release = [&](Transfer& t) {
        if (!t.easy) return;
        curl_multi_remove_handle(multi, t.easy);
        if (spare.size() < kSpareHandles) {
            curl_easy_reset(t.easy);
            spare.push_back(t.easy);
        } else {
            curl_easy_cleanup(t.easy);
        }
        t.easy = nullptr;
    };
    auto landed = [&](std::shared_ptr<Transfer> t) {
        release(*t);
        running.erase(std::remove(running.begin(), running.end(), t), running.end());
        finished.push_back(std::move(t));
    };

    for (;;) {
        {
            std::lock_guard lock(net.mutex);
            if (self.stopping) break;
            starting.swap(self.toStart);
            cancelling.swap(self.toCancel);
        }
        for (auto& t : cancelling) {
            release(*t);
            running.erase(std::remove(running.begin(), running.end(), t), running.end());
        }
        cancelling.clear();
        for (auto& t : starting) {
            if (t->cancelled.load()) continue;
            // When the validation rules changed, the multi handle is renewed once no transfer runs,
            // which drops every connection checked under the old rules; meanwhile new transfers use
            // fresh, unshared connections.
            const uint64_t generation = CertificateValidation::generation();
            if (multi && multiGeneration != generation && running.empty()) {
                curl_multi_cleanup(multi);
                multi = nullptr;
            }
            if (!multi) {
                for (CURL* easy : spare) curl_easy_cleanup(easy);  // they belonged to the old connections
                spare.clear();
                multi = curl_multi_init();
                multiGeneration = generation;
                // Like a browser: a few connections to one host, further requests wait their turn
                // in the loop and take the next free connection without a round trip to the caller.
                if (multi) curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kConnectionsPerHost));
            }
            if (!multi) {
                t->result = WebRequestResult::ConnectionError;
                t->error = "libcurl could not create a transfer loop";
                finished.push_back(t);
                continue;
            }
            CURL* reused = nullptr;
            if (!spare.empty()) {
                reused = spare.back();
                spare.pop_back();
            }
            if (!t->Setup(reused, multiGeneration != generation)) {
                t->result = WebRequestResult::ConnectionError;
                landed(t);
                continue;
            }
            CURLMcode mc = curl_multi_add_handle(multi, t->easy);
            if (mc != CURLM_OK) {
                curl_easy_cleanup(t->easy);
                t->easy = nullptr;
                t->result = WebRequestResult::ConnectionError;
                t->error = std::string("libcurl could not start the transfer: ") + curl_multi_strerror(mc);
                finished.push_back(t);
                continue;
            }
            running.push_back(t);
        }
        starting.clear();

        if (multi && !running.empty()) {
            int still = 0;
            curl_multi_perform(multi, &still);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                CURL* easy = msg->easy_handle;
                CURLcode code = msg->data.result;  // msg is invalid once the handle is removed
                Transfer* raw = nullptr;
                curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
                auto it = std::find_if(running.begin(), running.end(),
                                       [raw](const std::shared_ptr<Transfer>& t) { return t.get() == raw; });
                if (it == running.end()) continue;
                std::shared_ptr<Transfer> t = *it;
                t->Finish(code);
                landed(std::move(t));
            }
        }
        if (!finished.empty()) {
            {
                std::lock_guard lock(net.mutex);
                for (auto& t : finished) net.done.push_back(std::move(t));
            }
            finished.clear();
            net.finished.notify_all();
        }

        curl_waitfd wake{self.wakeFd, CURL_WAIT_POLLIN, 0};
        if (multi) {
            curl_multi_poll(multi, &wake, 1, 1000, nullptr);
        } else {
            pollfd p{self.wakeFd, POLLIN, 0};
            ::poll(&p, 1, 1000);
        }
        uint64_t count = 0;
        (void)!::read(self.wakeFd, &count, sizeof count);
    }
    for (auto& t : running) release(*t);
    for (CURL* easy : spare) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
}

void StopTransfers() {
    auto& net = Net();
    {
        std::lock_guard lock(net.mutex);
        if (net.owner != ::getpid()) return;
        for (Worker& w : net.workers) w.stopping = true;
    }
    for (Worker& w : net.workers) {
        Wake(w);
        // An exit from inside a transfer (a certificate callback) cannot wait for its own thread.
        if (w.thread.joinable() && w.thread.get_id() != std::this_thread::get_id()) w.thread.join();
    }
}

/// Starts the transfer threads of this process if they are not running; false with `error` when
/// they cannot be.
bool EnsureTransferThreads(std::string* error) {
    auto& net = Net();
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) {
        *error = "libcurl could not be initialised";
        return false;
    }
    if (net.owner == ::getpid()) return true;
    for (Worker& w : net.workers) {
        // In a forked child the parent's threads do not exist here: forget them without touching them.
        if (w.thread.joinable()) (void)new std::thread(std::move(w.thread));
        if (w.wakeFd >= 0) ::close(w.wakeFd);
        w.toStart.clear();
        w.toCancel.clear();
        w.stopping = false;
        w.assigned = 0;
        w.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    net.done.clear();
    for (Worker& w : net.workers) {
        if (w.wakeFd < 0) {
            *error = std::string("cannot start the transfer threads: ") + std::strerror(errno);
            return false;
        }
    }
    for (Worker& w : net.workers) {
        try {
            w.thread = std::thread([&net, &w] { RunTransfers(net, w); });
        } catch (const std::exception& e) {
            *error = std::string("cannot start the transfer threads: ") + e.what();
            StopTransfers();
            return false;
        }
    }
    // Before OpenSSL's own clean-up at exit (registered earlier by curl_global_init), so no
    // handshake runs while it tears down.
    static const bool registered = std::atexit(StopTransfers) == 0;
    (void)registered;
    net.owner = ::getpid();
    return true;
}

void EnsureHook() {
    auto& net = Net();
    if (net.hookRegistered) return;
    // Engine::Reset keeps hooks, so one registration serves the whole process.
    Engine::Get().AddHook(FramePhase::BeforeRoutines, [] { WebRequest::PollAll(); });
    net.hookRegistered = true;
}

}  // namespace

// ---- one request ----

struct WebRequest::Impl : std::enable_shared_from_this<WebRequest::Impl> {
    enum class Kind { Http, File, Invalid };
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

    Impl() { Net().requests.push_back(this); }
    ~Impl() {
        CancelTransfer();
        Unregister();
    }

    void Unregister() {
        auto& list = Net().requests;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }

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
        transfer.reset();
        t.owner = nullptr;
        response = std::move(t.response);
        Complete(t.result, std::move(t.error));
    }

    /// Lets go of a running transfer; its transfer thread drops it.
    void CancelTransfer() {
        if (!transfer) return;
        auto& net = Net();
        Worker& worker = net.workers[transfer->worker];
        --worker.assigned;
        transfer->owner = nullptr;
        transfer->cancelled.store(true);
        transfer->RemoveDownloadFile();  // now, not when the thread gets to it: a retry may reuse the path
        {
            std::lock_guard lock(net.mutex);
            worker.toCancel.push_back(std::move(transfer));
        }
        transfer.reset();
        Wake(worker);
    }

    /// Starts a pending request. File reads and invalid addresses complete here.
    void Start() {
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

    void ReadFile() {
        auto fail = [&](int err) {
            Complete(WebRequestResult::ConnectionError,
                     "Cannot read file '" + filePath + "': " + std::strerror(err));
        };
        int fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return fail(errno);
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            int err = errno;
            ::close(fd);
            return fail(err);
        }
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            return fail(EISDIR);
        }
        const uint64_t cap = request.maxBodyBytes;
        if (cap > 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > cap) {
            ::close(fd);
            return Complete(WebRequestResult::ConnectionError, BodyTooLarge(cap));
        }
        // The copy's destination when the body goes to a download file.
        int out = -1;
        const std::string& outPath = request.downloadFile;
        auto failCopy = [&](std::string reason) {
            ::close(fd);
            if (out >= 0) {
                ::close(out);
                ::unlink(outPath.c_str());
            }
            Complete(WebRequestResult::ConnectionError, std::move(reason));
        };
        if (!outPath.empty()) {
            out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (out < 0) return failCopy(CannotWrite(outPath, errno));
        }
        std::unique_ptr<Md5Stream> md5;
        if (request.computeMd5) md5 = std::make_unique<Md5Stream>();
        std::vector<uint8_t> bytes;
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
            int rc = ::close(out);
            out = -1;
            if (rc != 0 && errno != EINTR) {
                int err = errno;
                ::unlink(outPath.c_str());
                return Complete(WebRequestResult::ConnectionError, CannotWrite(outPath, err));
            }
        }
        response.data = std::move(bytes);
        response.bodyBytes = total;
        response.contentLength = static_cast<int64_t>(total);
        if (md5) response.md5Hex = md5->Hex();
        Complete(WebRequestResult::Success, {});
    }

    void StartTransfer() {
        std::string setupError;
        if (!EnsureTransferThreads(&setupError)) return Complete(WebRequestResult::ConnectionError, setupError);
        auto t = std::make_shared<Transfer>();
        std::vector<uint8_t> body = std::move(request.body);  // moved, not copied: only the transfer sends it
        t->request = request;
        t->request.body = std::move(body);
        t->owner = this;
        auto& net = Net();
        for (int i = 1; i < kTransferThreads; ++i)
            if (net.workers[i].assigned < net.workers[t->worker].assigned) t->worker = i;
        Worker& worker = net.workers[t->worker];
        ++worker.assigned;
        transfer = t;
        state = State::Running;
        {
            std::lock_guard lock(net.mutex);
            worker.toStart.push_back(std::move(t));
        }
        Wake(worker);
    }
};

// ---- handle ----

WebRequest::WebRequest() = default;

WebRequest WebRequest::Create(std::string method, const std::string& url, std::vector<uint8_t> body,
                              bool hasBody, const std::string& contentType) {
    EnsureHook();
    auto impl = std::make_shared<Impl>();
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
        impl->filePath = url;
    } else {
        std::string scheme;
        for (size_t i = 0; i < sep; ++i)
            scheme.push_back(Lower(url[i]));
        std::string rest = url.substr(sep + 3);
        if (scheme == "http" || scheme == "https") {
            impl->kind = Impl::Kind::Http;
        } else if (scheme == "file") {
            if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
            if (rest.empty() || rest[0] != '/') {
                impl->invalidReason = "Unsupported file address (only local files can be read): " + url;
            } else {
                std::string path = PercentDecode(rest);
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
    return Create("POST", url, std::move(body), true, contentType);
}

WebRequest WebRequest::Post(const std::string& url, const std::string& body, const std::string& contentType) {
    return Create("POST", url, std::vector<uint8_t>(body.begin(), body.end()), true, contentType);
}

WebRequest WebRequest::Put(const std::string& url, std::vector<uint8_t> body,
                           const std::string& contentType) {
    return Create("PUT", url, std::move(body), true, contentType);
}

void WebRequest::RequireNotStarted(const char* what) const {
    if (!impl_) throw std::logic_error(std::string("WebRequest::") + what + ": empty request");
    if (impl_->state != Impl::State::Pending)
        throw std::logic_error(std::string("WebRequest::") + what + ": the request has already started");
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    RequireNotStarted("SetRequestHeader");
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar))
        throw std::invalid_argument("WebRequest::SetRequestHeader: invalid header name '" + name + "'");
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw std::invalid_argument("WebRequest::SetRequestHeader: the value of header '" + name +
                                    "' holds a line break or NUL");
    if (EqualsIgnoreCase(name, "Content-Length") || EqualsIgnoreCase(name, "Transfer-Encoding"))
        throw std::invalid_argument("WebRequest::SetRequestHeader: header '" + name +
                                    "' is set by the transfer itself");
    for (auto& h : impl_->request.headers)
        if (EqualsIgnoreCase(h.first, name)) {
            h.second = value;
            return;
        }
    impl_->request.headers.emplace_back(name, value);
}

void WebRequest::SetTimeout(double seconds) {
    RequireNotStarted("SetTimeout");
    impl_->request.timeout = seconds > 0 ? seconds : 0.0;
}

void WebRequest::SetRedirectLimit(int limit) {
    RequireNotStarted("SetRedirectLimit");
    impl_->request.redirectLimit = std::max(0, limit);
}

void WebRequest::SetConnectTimeout(double seconds) {
    RequireNotStarted("SetConnectTimeout");
    impl_->request.limits.connectTimeout = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

void WebRequest::SetLowSpeedLimit(int64_t bytesPerSecond, int seconds) {
    RequireNotStarted("SetLowSpeedLimit");
    impl_->request.limits.lowSpeedBytes = std::max<int64_t>(0, bytesPerSecond);
    impl_->request.limits.lowSpeedSeconds = std::max(0, seconds);
}

void WebRequest::SetMaxBodyBytes(uint64_t maxBytes) {
    RequireNotStarted("SetMaxBodyBytes");
    impl_->request.maxBodyBytes = maxBytes;
}

void WebRequest::SetDownloadFile(const std::string& path) {
    RequireNotStarted("SetDownloadFile");
    if (path.find('\0') != std::string::npos)
        throw std::invalid_argument("WebRequest::SetDownloadFile: the path holds a NUL");
    impl_->request.downloadFile = path;
}

WebRequest& WebRequest::Send() {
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
    impl_->Complete(WebRequestResult::Aborted, "Request aborted");
}

bool WebRequest::Wait(double timeoutSeconds) {
    if (!impl_) return true;
    auto keep = impl_;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    Send();
    auto& net = Net();
    while (true) {
        if (net.polling) return isDone();  // called from inside a poll: nothing can progress here
        PollAll();
        if (isDone()) return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        std::unique_lock lock(net.mutex);
        net.finished.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(100)),
                                [&net] { return !net.done.empty(); });
    }
}

void WebRequest::PollAll() {
    auto& net = Net();
    if (net.polling) return;
    net.polling = true;
    struct Reset {
        ~Reset() { Net().polling = false; }
    } reset;
    // Strong references keep every request alive through the poll.
    std::vector<std::shared_ptr<Impl>> live;
    live.reserve(net.requests.size());
    for (Impl* r : net.requests)
        if (r->state == Impl::State::Pending)
            if (auto s = r->weak_from_this().lock()) live.push_back(std::move(s));
    for (auto& r : live) r->Start();
    std::vector<std::shared_ptr<Transfer>> finished;
    {
        std::lock_guard lock(net.mutex);
        finished.swap(net.done);
    }
    for (auto& t : finished) {
        if (!t->owner) continue;  // aborted or dropped meanwhile
        std::shared_ptr<Impl> owner = t->owner->shared_from_this();
        owner->Land(*t);
    }
}

size_t WebRequest::activeCount() {
    return Net().requests.size();
}

void WebRequest::SetDefaultLimits(const Limits& limits) {
    if (!std::isfinite(limits.connectTimeout) || limits.connectTimeout < 0)
        throw std::invalid_argument("WebRequest: the connect time-out must be 0 or more seconds");
    if (limits.lowSpeedBytes < 0 || limits.lowSpeedSeconds < 0)
        throw std::invalid_argument("WebRequest: the low-speed limit must be 0 or more bytes a second for 0 or more seconds");
    Net().defaultLimits = limits;
}

WebRequest::Limits WebRequest::defaultLimits() {
    return Net().defaultLimits;
}

void WebRequest::SetTrustedCaFile(const std::string& path, bool replaceSystemRoots) {
    std::string error;
    X509_STORE* store = BuildStore(path, replaceSystemRoots, &error);
    if (!store) throw std::runtime_error("Cannot load trusted certificates from '" + path + "': " + error);
    {
        auto& t = Trust();
        std::lock_guard<std::mutex> lock(t.mutex);
        if (t.store) X509_STORE_free(t.store);
        t.store = store;
        t.caFile = path;
        t.replaceSystemRoots = replaceSystemRoots;
    }
    CertificateValidation::BumpGeneration();
}

// ---- results ----

bool WebRequest::isDone() const {
    return !impl_ || impl_->state == Impl::State::Done;
}

float WebRequest::progress() const {
    if (isDone()) return 1.0f;
    if (!impl_->transfer) return 0.0f;
    const int64_t expected = impl_->transfer->expected.load(std::memory_order_relaxed);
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
    if (!impl_ || impl_->state != Impl::State::Done) return {};
    return std::exchange(impl_->response.data, {});
}

std::string WebRequest::text() const {
    const auto& d = data();
    return std::string(d.begin(), d.end());
}

uint64_t WebRequest::downloadedBytes() const {
    if (!impl_) return 0;
    if (impl_->transfer) return impl_->transfer->received.load(std::memory_order_relaxed);
    return impl_->response.bodyBytes;
}

std::shared_ptr<Texture2D> WebRequest::texture() const {
    if (!impl_ || impl_->state != Impl::State::Done || impl_->result != WebRequestResult::Success)
        return nullptr;
    if (!impl_->textureTried) {
        impl_->textureTried = true;
        auto tex = std::make_shared<Texture2D>();
        if (tex->LoadImage(impl_->response.data)) {
            std::string name = impl_->request.url.substr(0, impl_->request.url.find_first_of("?#"));
            size_t slash = name.find_last_of('/');
            tex->SetName(slash == std::string::npos ? name : name.substr(slash + 1));
            impl_->texture = std::move(tex);
        }
    }
    return impl_->texture;
}

}  // namespace kestrel
