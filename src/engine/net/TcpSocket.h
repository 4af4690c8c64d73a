#pragma once
// A TCP stream socket with asynchronous connect and send and a blocking receive.
//
//   auto socket = TcpSocket::Create(AddressFamily::InterNetwork);
//   socket->SetReceiveTimeout(30000);
//   socket->BeginConnect("game.example", 5200, [](const SocketError* error) { ... });
//   socket->BeginSend(frame, [](const SocketError* error) { ... });
//   size_t n = socket->Receive(buffer, sizeof buffer);   // on a thread of your own
//
// Completions run on the engine's socket worker threads, never on the calling thread, and never
// while a lock of this class is held. Sends on one socket go out in the order they were begun, each
// buffer whole. A failed connect, send or receive, an end of stream from the peer and Close() all
// clear connected(); a socket never becomes connected again (make a new one).
//
// Lifetime: a socket is shared. The descriptor is released when the last reference goes, so a
// thread blocked in Receive keeps it valid; Close() from another thread wakes that thread.
// Thread: any; every member may be called from several threads at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel {

enum class AddressFamily { InterNetwork, InterNetworkV6 };

/// A failed socket operation. `code` is the system's error number (errno), or 0 for failures that
/// have none (a name that does not resolve).
class SocketError : public std::runtime_error {
public:
    SocketError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

class TcpSocket : public std::enable_shared_from_this<TcpSocket> {
public:
    /// Called once per operation on a worker thread: null on success, else the failure.
    using Completion = std::function<void(const SocketError* error)>;

    /// A new, unconnected stream socket. Throws SocketError when the system refuses one.
    static std::shared_ptr<TcpSocket> Create(AddressFamily family);
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    AddressFamily family() const { return family_; }

    /// Time-outs of one blocking send or receive call, in milliseconds; 0 waits without limit. The
    /// send time-out bounds a connect as well. Throws SocketError when the option cannot be set.
    void SetSendTimeout(int milliseconds);
    void SetReceiveTimeout(int milliseconds);

    /// Resolves `host` (a name or a literal address of this socket's family) and connects to the
    /// first address that accepts. `done` runs on a worker thread. Throws SocketError (without
    /// calling `done`) when a connect was already begun or the socket is closed.
    void BeginConnect(const std::string& host, int port, Completion done);

    /// Queues `bytes` to be sent whole after every send begun before; `done` runs on a worker thread
    /// when they are all written or the send failed. Throws SocketError (without calling `done`)
    /// when the socket is not connected.
    void BeginSend(std::vector<uint8_t> bytes, Completion done);
    /// As BeginSend, but what the socket takes at once is written on the calling thread without
    /// blocking, when no earlier send is still queued; the rest is queued as BeginSend queues it.
    /// `failed` runs on a worker thread, only when the send fails. For senders that write once a
    /// frame and need no word of success: a written frame costs no hand-over to a worker.
    void Send(std::vector<uint8_t> bytes, Completion failed);

    /// Blocks until some bytes arrive (at most `size`) and returns their count; 0 when the peer ended
    /// the stream or the socket was closed here. Throws SocketError on a failure or when the receive
    /// time-out passes without data. Meant for one receiving thread at a time.
    size_t Receive(uint8_t* buffer, size_t size);

    /// Set by a successful connect; cleared by any failure, an end of stream and Close().
    bool connected() const { return connected_.load(std::memory_order_acquire); }
    /// Whether Close() was called.
    bool closed() const { return closed_.load(std::memory_order_acquire); }

    /// Shuts the connection down both ways and wakes a blocked Receive. Sends still queued complete
    /// with an error. Idempotent: returns true only for the call that closed the socket.
    bool Close();

private:
    TcpSocket(int fd, AddressFamily family) : fd_(fd), family_(family) {}
    void Connect(const std::string& host, int port, const Completion& done);
    void DrainSends();
    void Fail() { connected_.store(false, std::memory_order_release); }

    struct PendingSend {
        std::vector<uint8_t> bytes;
        Completion done;
        size_t offset = 0;   // bytes already written
        bool quiet = false;  // done only on failure
    };

    const int fd_;
    const AddressFamily family_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> closed_{false};
    std::atomic<bool> connectBegun_{false};

    std::mutex sendMutex_;
    std::deque<PendingSend> sends_;
    bool draining_ = false;
};

}  // namespace kestrel
