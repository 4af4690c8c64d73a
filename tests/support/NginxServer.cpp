/*
 * Runs nginx as a child process that serves one directory on a loopback port, and lets a test
 * change the files and read the logs. The constructor checks its arguments, then calls StartOn
 * with a fresh port until one serves. StartOn writes the text from Config into the private
 * directory, forks, and polls until the pid file names the child and the port answers. pid_ holds
 * the running child, and Stop sets it back to -1 once the child is reaped.
 */
#include "support/NginxServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/LocalHttpServer.h"

namespace testing_support {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kStartBound = std::chrono::seconds(5);
constexpr auto kStopBound = std::chrono::seconds(5);
constexpr auto kPollStep = std::chrono::milliseconds(5);
constexpr int kPortAttempts = 5;

// A file that is missing or cannot be opened reads as an empty string. StartOn counts on this
// while it polls for a pid file nginx has yet to write.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool IsExecutable(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

/// Text placed inside double quotes in the configuration: nothing that ends the quote, escapes, or
/// expands a variable.
void RequireQuotable(const std::string& text, const char* what) {
    if (text.find_first_of("\"\\$\n\r") != std::string::npos || text.find('\0') != std::string::npos)
        throw std::invalid_argument(std::string("NginxServer: ") + what + " holds a character nginx would " +
                                    "interpret: " + text);
}

bool Accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

/// Reaps `pid` if it has ended; returns true then.
bool Reaped(pid_t pid) {
    int status = 0;
    // WNOHANG returns 0 at once while the child runs. ECHILD means no such child is left, so it
    // counts as ended and the polling loops stop.
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}

}  // namespace

NginxServer::NginxServer(std::filesystem::path root, NginxOptions options)
    : root_(std::move(root)), options_(std::move(options)), binary_(FindBinary()) {
    std::error_code ec;
    if (!fs::is_directory(root_, ec))
        throw std::invalid_argument("NginxServer: root is not a directory: " + root_.string());
    // Resolves symbolic links and relative parts, so the configured root does not depend on the -p
    // prefix. The path must exist, hence the directory test first.
    root_ = fs::canonical(root_);
    RequireQuotable(root_.string(), "the root path");
    RequireQuotable(prefix_.str(), "the temporary directory");
    for (const auto& [prefix, status] : options_.failingPaths) {
        if (prefix.empty() || prefix[0] != '/')
            throw std::invalid_argument("NginxServer: a failing path must start with \"/\": " + prefix);
        RequireQuotable(prefix, "a failing path");
        if (!((status >= 400 && status <= 599) || status == 444))
            throw std::invalid_argument("NginxServer: a failing path's status must be 400..599 or 444, not " +
                                        std::to_string(status));
    }
    if (binary_.empty())
        throw std::runtime_error("NginxServer: no nginx program found (install it with scripts/setup.sh)");
    fs::create_directories(prefix_.path() / "temp");

    // UnusedLocalPort releases the port before returning it, so another process may take it before
    // nginx binds. StartOn returns false for that case alone and throws on other failures.
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        if (StartOn(UnusedLocalPort())) return;
    }
    throw std::runtime_error("NginxServer: no free port after " + std::to_string(kPortAttempts) +
                             " attempts; last error log:\n" + ErrorLog());
}

NginxServer::~NginxServer() {
    // The body runs before the members are destroyed, so nginx has ended by the time prefix_
    // removes the directory holding its files.
    Stop();
}

std::string NginxServer::FindBinary() {
    if (const char* path = std::getenv("PATH")) {
        std::stringstream dirs(path);
        std::string dir;
        while (std::getline(dirs, dir, ':')) {
            if (!dir.empty() && IsExecutable(fs::path(dir) / "nginx"))
                return (fs::path(dir) / "nginx").string();
        }
    }
    for (const char* candidate :
         {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/local/nginx/sbin/nginx"}) {
        if (IsExecutable(candidate)) return candidate;
    }
    return {};
}

std::string NginxServer::Config(int port) const {
    const std::string p = prefix_.str();
    std::ostringstream c;
    // One process that serves by itself: no workers that would switch to another user and lose access
    // to a private root.
    c << "master_process off;\n"
      << "pid \"" << p << "/nginx.pid\";\n"
      << "error_log \"" << p << "/error.log\" info;\n"
      << "events { worker_connections 128; }\n"
      << "http {\n"
      << "    access_log off;\n"
      << "    log_format plain '$request_method $request_uri $status $body_bytes_sent $http_range';\n"
      << "    client_body_temp_path \"" << p << "/temp/body\";\n"
      << "    proxy_temp_path \"" << p << "/temp/proxy\";\n"
      << "    fastcgi_temp_path \"" << p << "/temp/fastcgi\";\n"
      << "    uwsgi_temp_path \"" << p << "/temp/uwsgi\";\n"
      << "    scgi_temp_path \"" << p << "/temp/scgi\";\n"
      << "    types { text/plain txt; text/html html; application/json json; image/png png; }\n"
      << "    default_type application/octet-stream;\n"
      << "    server {\n"
      << "        listen 127.0.0.1:" << port << ";\n"
      << "        server_name localhost;\n"
      << "        access_log \"" << p << "/access.log\" plain;\n"
      << "        root \"" << root_.string() << "\";\n";
    // Zero leaves the directive out, and nginx then sets no limit. With 32768 here and 16384
    // below, a response sends 16 KiB at full speed and the rest at 32 KiB per second.
    if (options_.limitRate > 0) c << "        limit_rate " << options_.limitRate << ";\n";
    if (options_.limitRateAfter > 0) c << "        limit_rate_after " << options_.limitRateAfter << ";\n";
    // The location is a plain prefix: "/broken/" catches "/broken/x.bin" but not "/broken.bin",
    // and the longest matching prefix wins. The return directive answers without looking for a
    // file.
    for (const auto& [prefix, status] : options_.failingPaths)
        c << "        location ^~ \"" << prefix << "\" { return " << status << "; }\n";
    c << "    }\n"
      << "}\n";
    return c.str();
}

bool NginxServer::StartOn(int port) {
    const fs::path conf = prefix_.path() / "nginx.conf";
    const fs::path pidFile = prefix_.path() / "nginx.pid";
    const fs::path output = prefix_.path() / "output.log";
    {
        std::ofstream out(conf, std::ios::binary | std::ios::trunc);
        out << Config(port);
        if (!out) throw std::runtime_error("NginxServer: cannot write " + conf.string());
    }
    std::error_code ec;
    // Leftovers of an earlier attempt would mislead the loop below: an old "Address already in
    // use" in error.log would make a different failure look like a taken port.
    fs::remove(pidFile, ec);
    fs::remove(prefix_.path() / "error.log", ec);

    // Everything the child needs is prepared before fork: after it only async-signal-safe calls run.
    std::string prefixArg = prefix_.str() + "/";
    std::string errorArg = prefix_.str() + "/error.log";
    std::string confArg = conf.string();
    // "daemon off;" keeps nginx in the forked process. As a daemon it would fork again, so the
    // child would seem to have exited and the pid file would name another process.
    std::vector<std::string> args = {binary_, "-p",    prefixArg, "-e",         errorArg,
                                     "-c",    confArg, "-g",      "daemon off;"};
    // execv wants char pointers ending in a null one. These point into the strings of args, so
    // args must not change once they are collected.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int outFd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outFd < 0) throw std::runtime_error("NginxServer: cannot open " + output.string());
    int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();

    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(outFd);
        if (devNull >= 0) ::close(devNull);
        throw std::runtime_error(std::string("NginxServer: fork failed: ") + std::strerror(errno));
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died between fork and prctl would never trigger the death signal. A
        // changed parent pid reveals that case.
        if (::getppid() != parent) ::_exit(127);
        if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(outFd, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(outFd);
    if (devNull >= 0) ::close(devNull);
    // Set before the wait, so that Stop can end the child on a timeout. The destructor does not
    // run when the constructor throws.
    pid_ = pid;

    // nginx writes its pid file only after it has bound the port, so a pid file naming our child means
    // the listener is nginx's and not some other program's that took the port meanwhile.
    const std::string expectedPid = std::to_string(pid);
    const auto deadline = Clock::now() + kStartBound;
    while (Clock::now() < deadline) {
        if (Reaped(pid)) {
            pid_ = -1;
            std::string log = ReadAll(output) + ReadAll(prefix_.path() / "error.log");
            if (log.find("Address already in use") != std::string::npos) return false;
            throw std::runtime_error("NginxServer: nginx exited at start:\n" + log);
        }
        // nginx ends the number with a newline, so "4321\n" is trimmed to "4321". A file still
        // empty or half written fails the comparison and is read again 5 ms later.
        std::string written = ReadAll(pidFile);
        while (!written.empty() && (written.back() == '\n' || written.back() == ' '))
            written.pop_back();
        if (written == expectedPid && Accepts(port)) {
            port_ = port;
            return true;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    Stop();
    throw std::runtime_error("NginxServer: nginx did not accept connections within 5 s:\n" + ReadAll(output) +
                             ReadAll(prefix_.path() / "error.log"));
}

void NginxServer::Stop() {
    // Makes a second call harmless and guards kill: a pid of -1 would signal every process the
    // user may signal, and 0 the whole process group.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + kStopBound;
    while (!Reaped(pid_)) {
        if (Clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    pid_ = -1;
}

std::string NginxServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::filesystem::path NginxServer::Inside(const std::string& relative) const {
    fs::path rel(relative);
    // An empty path would name the root itself, which Remove would then delete. An absolute one
    // would replace root_ in the join below instead of extending it.
    if (relative.empty() || rel.is_absolute())
        throw std::invalid_argument("NginxServer: expected a path relative to the root: " + relative);
    // Parts are compared whole: "a/../b" is refused although it stays inside, while "a..b" is an
    // ordinary name.
    for (const auto& part : rel) {
        if (part == "..") throw std::invalid_argument("NginxServer: path leaves the root: " + relative);
    }
    return root_ / rel;
}

std::filesystem::path NginxServer::Write(const std::string& relative, const std::string& content) const {
    const fs::path target = Inside(relative);
    fs::create_directories(target.parent_path());
    // Written beside the target and renamed over it, so a request sees the old file or the new one.
    const fs::path part = target.parent_path() / ("." + target.filename().string() + ".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out) throw std::runtime_error("NginxServer: cannot write " + part.string());
    }
    // The block above closes the stream first, since buffered bytes could otherwise be absent from
    // the renamed file. For "res/a.bin" the temporary name is "res/.a.bin.part".
    fs::rename(part, target);
    return target;
}

bool NginxServer::Remove(const std::string& relative) const {
    return fs::remove_all(Inside(relative)) > 0;
}

std::string NginxServer::AccessLog() const {
    return ReadAll(prefix_.path() / "access.log");
}

std::string NginxServer::ErrorLog() const {
    return ReadAll(prefix_.path() / "output.log") + ReadAll(prefix_.path() / "error.log");
}

}  // namespace testing_support
