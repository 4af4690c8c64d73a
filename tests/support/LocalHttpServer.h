#pragma once
// An HTTP or HTTPS server inside the test process, on 127.0.0.1 with a port the system picks.
// Routes are set before Start(); handlers run on the server's own threads. Every request that reaches a
// route registered through this class is recorded before its handler runs.
//
//   LocalHttpServer server;
//   server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
//       res.set_content("hi", "text/plain");
//   });
//   server.Start();
//   auto request = kestrel::WebRequest::Get(server.Url("/hello"));

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT  // must match how the packaged library was built
#endif
#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestTls.h"

namespace testing_support {

struct RecordedRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // as sent, with the query
    std::string body;
    httplib::Headers headers;  // names compare case-insensitively
    std::string Header(const std::string& name) const;
};

class LocalHttpServer {
public:
    using Handler = httplib::Server::Handler;

    /// Plain HTTP.
    LocalHttpServer();
    /// HTTPS presenting `identity` (its certificate and key).
    explicit LocalHttpServer(const TlsIdentity& identity);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    LocalHttpServer& Get(const std::string& pattern, Handler handler);
    LocalHttpServer& Post(const std::string& pattern, Handler handler);
    LocalHttpServer& Put(const std::string& pattern, Handler handler);
    LocalHttpServer& Delete(const std::string& pattern, Handler handler);
    /// The underlying server, for anything the wrappers above do not offer (not recorded).
    httplib::Server& server() { return *server_; }

    /// Binds and starts serving; throws std::runtime_error when it cannot.
    void Start();
    /// Stops serving and waits for the server thread (also done by the destructor).
    void Stop();

    bool https() const { return https_; }
    int port() const { return port_; }
    /// "http(s)://<host>:<port><path>".
    std::string Url(const std::string& path = "/", const std::string& host = "127.0.0.1") const;

    /// The requests recorded so far, oldest first.
    std::vector<RecordedRequest> requests() const;

private:
    Handler Recording(Handler handler);

    std::unique_ptr<httplib::Server> server_;
    bool https_ = false;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

/// A port on 127.0.0.1 that nothing listens on (it was bound and released).
int UnusedLocalPort();

}  // namespace testing_support
