#pragma once
// A real nginx serving a directory as plain static files, on 127.0.0.1 with an ephemeral port.
//
//   TempDir files;
//   NginxOptions options;
//   options.limitRate = 64 * 1024;                   // bytes per second
//   options.failingPaths = {{"/broken/", 503}};
//   NginxServer nginx(files.path(), options);
//   nginx.Write("res/a.bin", bytes);                 // or any plain file operation below root()
//   auto request = kestrel::WebRequest::Get(nginx.Url("/res/a.bin"));
//
// The server runs as a child process (one process, no workers, so it reads root() with the test's own
// rights) with its configuration, pid file, logs and temporary folders in a private directory; the system
// configuration and port 80 are never touched. The constructor returns once the port accepts connections
// and throws std::runtime_error when nginx is missing or does not come up; the destructor stops it.
// Files below root() are looked up on every request, so a file written or removed there is seen by the
// next request.
//
// Thread: construct and destroy on the same thread, and keep that thread alive while the server runs
// (the child is told to stop when the thread that started it ends, so a crashed test leaves no server).

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/TempDir.h"

namespace testing_support {

struct NginxOptions {
    /// Bytes per second each response body is sent at; 0 for no limit.
    size_t limitRate = 0;
    /// Bytes of each response sent at full speed before `limitRate` applies.
    size_t limitRateAfter = 0;
    /// Requests whose path starts with one of these prefixes are answered with the status (400..599)
    /// instead of a file; 444 closes the connection without an answer. Prefixes start with "/".
    std::vector<std::pair<std::string, int>> failingPaths;
};

class NginxServer {
public:
    /// Serves `root` (an existing directory). Throws std::invalid_argument for options or a root that
    /// cannot be written into the configuration, std::runtime_error when the server does not start.
    explicit NginxServer(std::filesystem::path root, NginxOptions options = {});
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int port() const { return port_; }
    /// "http://127.0.0.1:<port><path>"; `path` starts with "/".
    std::string Url(const std::string& path = "/") const;
    const std::filesystem::path& root() const { return root_; }

    /// Writes `content` to `relative` below root(), creating folders on the way. The file appears whole:
    /// a request never sees it half written. Throws std::invalid_argument for a path leaving root().
    std::filesystem::path Write(const std::string& relative, const std::string& content) const;
    /// Removes the file (or folder, with everything in it) at `relative` below root(); false if absent.
    bool Remove(const std::string& relative) const;

    /// One line per finished request: "<method> <uri> <status> <body bytes sent> <Range header or ->".
    std::string AccessLog() const;
    /// nginx's own messages (start-up problems, files it could not open).
    std::string ErrorLog() const;

    /// Stops the server now (also done by the destructor): SIGTERM, then SIGKILL if it lingers.
    void Stop();

    /// The nginx program: "nginx" on PATH, else the usual install places; empty when none is found.
    static std::string FindBinary();

private:
    /// One attempt on `port`: true once it serves, false when the port was taken; throws otherwise.
    bool StartOn(int port);
    std::string Config(int port) const;
    std::filesystem::path Inside(const std::string& relative) const;

    std::filesystem::path root_;
    NginxOptions options_;
    TempDir prefix_;
    std::string binary_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace testing_support
