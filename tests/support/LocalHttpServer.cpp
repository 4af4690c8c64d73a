/*
 * Runs an HTTP or HTTPS server on a loopback port inside the test process and keeps a copy of each
 * request that matches a registered route. Start binds a free port, runs the listening loop on its
 * own thread and returns once the loop is up; Stop, which the destructor also calls, ends the loop
 * and joins the thread. Handlers run on the server's threads while tests read the recorded
 * requests, so a mutex guards that list. Url needs the port that Start sets.
 */
#include "support/LocalHttpServer.h"

#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace testing_support {

namespace {

// The static initializer runs once even with several servers or threads; the signal setting itself
// applies to the whole process.
void IgnoreSigpipe() {
    static bool done = [] {
        ::signal(SIGPIPE, SIG_IGN);  // a peer closing early must not end the test process
        return true;
    }();
    (void)done;
}

bool UseIdentity(SSL_CTX& ctx, const TlsIdentity& identity) {
    BIO* certBio =
        BIO_new_mem_buf(identity.certificatePem.data(), static_cast<int>(identity.certificatePem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    BIO* keyBio =
        BIO_new_mem_buf(identity.privateKeyPem.data(), static_cast<int>(identity.privateKeyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    // Either pointer is null when its PEM text does not parse. The last check makes sure that the
    // key belongs to the certificate. On success the context holds its own references, so both
    // objects are freed below in either case; the free functions accept null.
    bool ok = cert && key && SSL_CTX_use_certificate(&ctx, cert) == 1 &&
              SSL_CTX_use_PrivateKey(&ctx, key) == 1 && SSL_CTX_check_private_key(&ctx) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
    return ok;
}

}  // namespace

// A missing header and an empty one both give an empty string.
std::string RecordedRequest::Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<httplib::Server>()) {
    IgnoreSigpipe();
}

LocalHttpServer::LocalHttpServer(const TlsIdentity& identity)
    : server_(std::make_unique<httplib::SSLServer>(
          [identity](SSL_CTX& ctx) { return UseIdentity(ctx, identity); })),
      https_(true) {
    IgnoreSigpipe();
    // The server is invalid when UseIdentity returned false, so a bad identity fails here and not
    // at the first connection.
    if (!server_->is_valid()) throw std::runtime_error("LocalHttpServer: the TLS identity could not be used");
}

LocalHttpServer::~LocalHttpServer() {
    Stop();
}

LocalHttpServer::Handler LocalHttpServer::Recording(Handler handler) {
    return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        {
            // The lock covers only the recording, so a slow handler does not block other requests
            // or requests(). Recording comes before the handler, so a client that has its response
            // will find its request in the list.
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back({req.method, req.path, req.target, req.body, req.headers});
        }
        handler(req, res);
    };
}

LocalHttpServer& LocalHttpServer::Get(const std::string& pattern, Handler handler) {
    server_->Get(pattern, Recording(std::move(handler)));
    return *this;
}

LocalHttpServer& LocalHttpServer::Post(const std::string& pattern, Handler handler) {
    server_->Post(pattern, Recording(std::move(handler)));
    return *this;
}

LocalHttpServer& LocalHttpServer::Put(const std::string& pattern, Handler handler) {
    server_->Put(pattern, Recording(std::move(handler)));
    return *this;
}

LocalHttpServer& LocalHttpServer::Delete(const std::string& pattern, Handler handler) {
    server_->Delete(pattern, Recording(std::move(handler)));
    return *this;
}

void LocalHttpServer::Start() {
    // A joinable thread means the server is already started, so a second call does nothing and
    // keeps the port.
    if (thread_.joinable()) return;
    // An idle keep-alive connection is dropped after a second and cannot hold a worker thread for
    // long.
    server_->set_keep_alive_timeout(1);
    // Binding on the calling thread means that the port is known, and a failure can be thrown to
    // the caller, before the thread exists.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("LocalHttpServer: cannot bind to 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only works once the loop runs; the port already accepts connections meanwhile.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            thread_.detach();
            throw std::runtime_error("LocalHttpServer: the server loop did not start");
        }
        std::this_thread::yield();
    }
}

void LocalHttpServer::Stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    // Joining makes the thread non-joinable, so a later Stop, such as the destructor's, returns at
    // once.
    thread_.join();
}

// Nothing is put between the port and the path, so a path must bring its own leading slash.
std::string LocalHttpServer::Url(const std::string& path, const std::string& host) const {
    return std::string(https_ ? "https://" : "http://") + host + ":" + std::to_string(port_) + path;
}

// Returns a copy made under the lock, so the caller can go through it while new requests arrive.
std::vector<RecordedRequest> LocalHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Binds to port 0 so that the system picks a free port, reads the number back and closes the
// socket. Nothing listens there afterwards, but the port is not reserved either.
int UnusedLocalPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("UnusedLocalPort: socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("UnusedLocalPort: bind failed");
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace testing_support
