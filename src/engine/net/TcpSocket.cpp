/*
 * Runs connects and queued sends on a process-wide set of detached worker threads, while a receive
 * blocks the thread that calls it. A connect is one posted task; sends go through a queue per
 * socket that a single drain task empties in order. The connected and closed flags are atomics
 * shared by these paths, and sendMutex_ guards the queue together with draining_. The connect and
 * drain tasks hold a shared reference to their socket, so its descriptor stays open until they
 * end. A connect must have succeeded before a send is accepted.
 */
#include "engine/net/TcpSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace kestrel {

namespace {

/// The socket worker threads: a pool that grows when every worker is busy (a connect may block for
/// as long as the system tries) and lives for the whole process, so completions never meet a
/// destroyed pool at exit.
class Workers {
public:
    static Workers& Get() {
        static Workers* workers = new Workers();
        return *workers;
    }

    // Counts waiting tasks against idle workers under one lock. With one idle worker and one task
    // still queued, a second task makes 2 > 1, so a thread is started.
    void Post(std::function<void()> task) {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        // Every waiting task gets a worker of its own, so a long connect never holds up a send.
        if (tasks_.size() > static_cast<size_t>(idle_)) {
            ++idle_;  // the new worker counts as idle until it takes a task
            std::thread([this] { Loop(); }).detach();
        }
        ready_.notify_one();
    }

private:
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            // The predicate also covers a notify that came before a new worker got here: the task
            // is already in the queue, so the wait returns at once.
            ready_.wait(lock, [&] { return !tasks_.empty(); });
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            // Changes under the same lock as the pop, so Post compares two counts that belong
            // together.
            --idle_;
            lock.unlock();
            try {
                task();
            } catch (...) {
                // A completion must not end the worker; the caller's completion logs its own errors.
            }
            // Drops the captures while the lock is free. They may hold the last reference to a
            // socket, whose destructor would otherwise run at the end of the loop body with the
            // pool locked.
            task = nullptr;
            lock.lock();
            ++idle_;
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    int idle_ = 0;
};

// A blocking call that outlasts SO_RCVTIMEO or SO_SNDTIMEO fails with EAGAIN, so that code reads
// as a time-out here.
std::string ErrorText(int err) {
    switch (err) {
        case EAGAIN:
        case ETIMEDOUT:
            return "Connection timed out";
        default:
            return std::strerror(err);
    }
}

SocketError SystemError(int err, const std::string& what) {
    return SocketError(err, what + ": " + ErrorText(err));
}

// A zero timeval means no limit, and negative values end up there too. 1500 ms becomes 1 s and
// 500000 µs.
void SetTimeout(int fd, int option, int milliseconds) {
    timeval tv{};
    if (milliseconds > 0) {
        tv.tv_sec = milliseconds / 1000;
        tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    }
    if (::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0)
        throw SystemError(errno, "Cannot set the socket time-out");
}

}  // namespace

std::shared_ptr<TcpSocket> TcpSocket::Create(AddressFamily family) {
    int domain = family == AddressFamily::InterNetworkV6 ? AF_INET6 : AF_INET;
    int fd = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) throw SystemError(errno, "Cannot create a socket");
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // frames are small and interactive
    // make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<TcpSocket>(new TcpSocket(fd, family));
}

TcpSocket::~TcpSocket() {
    ::close(fd_);
}

void TcpSocket::SetSendTimeout(int milliseconds) {
    SetTimeout(fd_, SO_SNDTIMEO, milliseconds);
}

void TcpSocket::SetReceiveTimeout(int milliseconds) {
    SetTimeout(fd_, SO_RCVTIMEO, milliseconds);
}

void TcpSocket::BeginConnect(const std::string& host, int port, Completion done) {
    if (closed()) throw SocketError(EBADF, "The socket has been closed");
    // The exchange lets one of several concurrent callers through. The flag is not reset, so a
    // failed connect cannot be repeated on the same socket.
    if (connectBegun_.exchange(true))
        throw SocketError(EISCONN, "A connect was already begun on this socket");
    auto self = shared_from_this();
    Workers::Get().Post([self, host, port, done = std::move(done)] { self->Connect(host, port, done); });
}

void TcpSocket::Connect(const std::string& host, int port, const Completion& done) {
    // Every way out of Connect passes through here once. The flag is cleared before the completion
    // runs, so the completion already sees connected() as false after a failure.
    auto finish = [&](const SocketError* error) {
        if (error) Fail();
        if (done) done(error);
    };
    if (port < 0 || port > 65535) {
        SocketError e(EINVAL, "The port " + std::to_string(port) + " is out of range");
        return finish(&e);
    }
    addrinfo hints{};
    hints.ai_family = family_ == AddressFamily::InterNetworkV6 ? AF_INET6 : AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) {
        // errno has a meaning only for EAI_SYSTEM; other resolver failures carry code 0 and are
        // told by their text.
        int err = rc == EAI_SYSTEM ? errno : 0;
        SocketError e(err, "Cannot resolve '" + host + "': " + ::gai_strerror(rc));
        return finish(&e);
    }
    // A failed connect leaves a TCP socket unusable for another address, so the first one is tried.
    int lastError = 0;
    while (::connect(fd_, list->ai_addr, list->ai_addrlen) != 0) {
        if (errno == EINTR) continue;
        // A blocking connect that outlasts the send time-out ends with EINPROGRESS: it timed out.
        lastError = errno == EINPROGRESS ? ETIMEDOUT : errno;
        break;
    }
    bool ok = lastError == 0;
    ::freeaddrinfo(list);
    if (!ok) {
        SocketError e = SystemError(lastError, "Cannot connect to " + host + ":" + service);
        return finish(&e);
    }
    if (closed()) {
        SocketError e(EBADF, "The socket was closed while connecting");
        return finish(&e);
    }
    // Set before the completion runs, so the completion may begin a send at once.
    connected_.store(true, std::memory_order_release);
    finish(nullptr);
}

void TcpSocket::BeginSend(std::vector<uint8_t> bytes, Completion done) {
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (closed()) throw SocketError(EBADF, "The socket has been closed");
    if (!connected()) throw SocketError(ENOTCONN, "The socket is not connected");
    sends_.push_back({std::move(bytes), std::move(done)});
    // Set under the same lock as the push, so a socket has at most one drain task and its buffers
    // cannot interleave.
    if (!draining_) {
        draining_ = true;
        auto self = shared_from_this();
        Workers::Get().Post([self] { self->DrainSends(); });
    }
}

void TcpSocket::Send(std::vector<uint8_t> bytes, Completion failed) {
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (closed()) throw SocketError(EBADF, "The socket has been closed");
    if (!connected()) throw SocketError(ENOTCONN, "The socket is not connected");
    size_t offset = 0;
    // Tests draining_ and not the queue: a worker may still be writing the last buffer after
    // popping it, when the queue is already empty. Holding sendMutex_ through the direct write
    // keeps other senders out in the same way.
    if (!draining_) {
        while (offset < bytes.size()) {
            const ssize_t n =
                ::send(fd_, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) {
                offset += static_cast<size_t>(n);
                continue;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;  // the rest goes through a worker
            const int err = errno;
            Fail();
            // Posted instead of called, because sendMutex_ is held here and a callback that sends
            // again would lock it twice.
            if (failed)
                Workers::Get().Post([err, failed = std::move(failed)] {
                    SocketError e = SystemError(err, "Send failed");
                    failed(&e);
                });
            return;
        }
        if (offset == bytes.size()) return;
    }
    // If 600 of 1000 bytes went out above, the worker resumes at offset 600. The last member marks
    // the send as quiet, so success is not reported.
    sends_.push_back({std::move(bytes), std::move(failed), offset, true});
    if (!draining_) {
        draining_ = true;
        auto self = shared_from_this();
        Workers::Get().Post([self] { self->DrainSends(); });
    }
}

void TcpSocket::DrainSends() {
    while (true) {
        PendingSend send;
        {
            std::lock_guard<std::mutex> lock(sendMutex_);
            if (sends_.empty()) {
                // Cleared under the lock that saw the queue empty. A sender either pushed before
                // this check and is served here, or finds the flag down and posts a new drain.
                draining_ = false;
                return;
            }
            send = std::move(sends_.front());
            sends_.pop_front();
        }
        int err = 0;
        // Checked for each buffer, so after a Close() or a failed send the remaining entries are
        // not written but still complete with an error.
        if (closed()) {
            err = EBADF;
        } else if (!connected()) {
            err = ENOTCONN;
        } else {
            size_t offset = send.offset;
            while (offset < send.bytes.size()) {
                // Blocks up to the send time-out. When that passes the send counts as failed,
                // since part of the buffer may already be out and the stream cannot be taken up
                // cleanly.
                ssize_t n = ::send(fd_, send.bytes.data() + offset, send.bytes.size() - offset, MSG_NOSIGNAL);
                if (n >= 0) {
                    offset += static_cast<size_t>(n);
                    continue;
                }
                if (errno == EINTR) continue;
                err = errno;
                break;
            }
        }
        if (err != 0) {
            Fail();
            SocketError e = err == EBADF ? SocketError(err, "The socket has been closed")
                                         : SystemError(err, "Send failed");
            // Runs without sendMutex_, so a completion may begin another send; this loop picks it
            // up because draining_ is still set.
            if (send.done) send.done(&e);
        } else if (send.done && !send.quiet) {
            send.done(nullptr);
        }
    }
}

size_t TcpSocket::Receive(uint8_t* buffer, size_t size) {
    if (closed()) return 0;
    while (true) {
        ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n > 0) return static_cast<size_t>(n);
        if (n == 0) {
            Fail();
            return 0;
        }
        if (errno == EINTR) continue;
        // Saved before other calls can change it. A receive time-out arrives here as EAGAIN and
        // also clears connected().
        int err = errno;
        Fail();
        // An error that follows a local Close() is reported as an end of stream, not thrown.
        if (closed()) return 0;
        throw SystemError(err, "Receive failed");
    }
}

bool TcpSocket::Close() {
    // The flag goes up before the shutdown, so a Receive woken by it finds closed() true. The
    // descriptor itself is closed only in the destructor, so its number cannot be reused while
    // another thread is still in a call on it.
    if (closed_.exchange(true)) return false;
    Fail();
    ::shutdown(fd_, SHUT_RDWR);
    return true;
}

}  // namespace kestrel
