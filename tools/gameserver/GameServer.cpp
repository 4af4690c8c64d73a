/*
 * Runs a loopback TCP server with one accept thread and one reader thread per connection.
 * AcceptLoop numbers each new connection and starts its ReadLoop, which cuts the stream into
 * frames and passes them to Handle to be recorded, obeyed or echoed. The server's mutex_ guards
 * the connection list and the received frames, and changed_ wakes the waiting methods. A
 * connection's writeMutex guards its descriptor. The two locks are never held together, so they
 * need no order between them. Only the reader closes a connection's descriptor; other threads shut
 * it down and let the reader finish.
 */
#include "gameserver/GameServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace ardenvale::gameserver {

namespace {

// Appends the low `bytes` bytes of value, highest first. For 300 in 2 bytes, shift 8 gives 0x01
// and shift 0 gives 0x2C.
void PutBig(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Reverses PutBig. The caller must have checked that `bytes` bytes are there, and 8 is the most
// that fits the result.
uint64_t GetBig(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

/// What was written to a connection: bytes, and how often a write found the client's window and the
/// send buffer full and had to wait.
struct WriteCounters {
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> waits{0};
};

bool WriteAll(int fd, const uint8_t* data, size_t size, WriteCounters& counters) {
    while (size > 0) {
        // MSG_DONTWAIT makes a full send buffer show up as EAGAIN, so the wait can be counted.
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the process.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                counters.waits.fetch_add(1);
                pollfd p{fd, POLLOUT, 0};
                // The poll has no timeout. It also returns when the connection breaks or is shut
                // down, and the next send then reports the error.
                if (::poll(&p, 1, -1) < 0 && errno != EINTR) return false;
                continue;
            }
            return false;
        }
        // A send may take only part of the data, so the loop goes on with the rest.
        data += n;
        size -= static_cast<size_t>(n);
        counters.bytes.fetch_add(static_cast<uint64_t>(n));
    }
    return true;
}

/// Reads exactly `size` bytes; false at the end of the stream or on an error.
bool ReadExact(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::recv(fd, data, size, 0);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The length field does not count its own 4 bytes: a 5-byte body gives length 15 and 19 bytes in
// all.
std::vector<uint8_t> EncodeFrame(const Frame& frame) {
    std::vector<uint8_t> out;
    out.reserve(14 + frame.body.size());
    PutBig(out, 10 + frame.body.size(), 4);
    PutBig(out, static_cast<uint64_t>(frame.sn), 8);
    PutBig(out, frame.protoId, 2);
    out.insert(out.end(), frame.body.begin(), frame.body.end());
    return out;
}

// Ten bytes, laid out as Handle reads them: count at offset 0, body size at 4, message id at 8.
std::vector<uint8_t> BurstBody(uint32_t count, uint32_t bodySize, uint16_t protoId) {
    std::vector<uint8_t> body;
    PutBig(body, count, 4);
    PutBig(body, bodySize, 4);
    PutBig(body, protoId, 2);
    return body;
}

std::vector<uint8_t> DelayBody(uint32_t milliseconds) {
    std::vector<uint8_t> body;
    PutBig(body, milliseconds, 4);
    return body;
}

// Held through shared_ptr by the list, the reader and callers in progress, so it outlives any one
// of them. The write counters are atomic and can be read without a lock.
struct GameServer::Connection {
    int index = 0;
    std::mutex writeMutex;  // guards fd for writes and its release
    int fd = -1;
    WriteCounters written;
    std::thread reader;
    // Guarded by the server's mutex_:
    std::vector<Frame> received;
    bool ended = false;
    bool ending = false;  // Close or Reset was asked for: a delay stops waiting
    std::string error;
};

GameServer::GameServer() : GameServer(Options{}) {}

GameServer::GameServer(Options options) : options_(options) {}

GameServer::~GameServer() {
    Stop();
}

// listenFd_ is set only once the socket listens, so after a failed bind the object still counts as
// not started.
void GameServer::Start() {
    if (listenFd_ >= 0) throw std::runtime_error("game server: already started");
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("game server: socket: ") + std::strerror(errno));
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(options_.port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        // Taken before close(), which may change errno.
        std::string why = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("game server: cannot listen on 127.0.0.1:" + std::to_string(options_.port) +
                                 ": " + why);
    }
    // With port 0 the system has chosen the port by now; this reads back the real one for port().
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listenFd_ = fd;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void GameServer::Stop() {
    if (listenFd_ < 0) return;
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    ::shutdown(listenFd_, SHUT_RDWR);  // wakes accept()
    // The descriptor is closed only after the join, so its number cannot be reused while accept4
    // still works with it. After the join no connection can be added either, which makes the copy
    // below complete.
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that the joins below run without mutex_, which the readers need in order to
        // finish.
        connections = connections_;
    }
    for (auto& c : connections) {
        MarkEnding(c);  // ends a delay
        {
            std::lock_guard<std::mutex> lock(c->writeMutex);
            if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
        }
        if (c->reader.joinable()) c->reader.join();
    }
}

void GameServer::AcceptLoop() {
    while (true) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // shut down
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_shared<Connection>();
        c->fd = fd;
        std::lock_guard<std::mutex> lock(mutex_);
        // A client may get in between setting stopping_ and the shutdown. It is closed here and
        // not listed, so Stop has no reader to miss.
        if (stopping_) {
            ::close(fd);
            return;
        }
        c->index = static_cast<int>(connections_.size());
        connections_.push_back(c);
        // mutex_ is still held, so the new reader cannot record a frame before its connection is
        // listed and c->reader is set.
        c->reader = std::thread([this, c] { ReadLoop(c); });
        changed_.notify_all();
    }
}

void GameServer::ReadLoop(const std::shared_ptr<Connection>& c) {
    const int fd = c->fd;  // only this thread releases it
    std::string error;
    while (true) {
        uint8_t header[4];
        if (!ReadExact(fd, header, 4)) break;
        // Read as signed, so lengths from 2^31 up become negative and fail the lower bound:
        // 0xFFFFFFFF is -1. The check comes before the buffer is allocated.
        const int32_t length = static_cast<int32_t>(GetBig(header, 4));
        if (length < 10 || length > options_.maxFrameLength) {
            error = "frame length " + std::to_string(length) + " out of range";
            break;
        }
        std::vector<uint8_t> buffer(static_cast<size_t>(length));
        if (!ReadExact(fd, buffer.data(), buffer.size())) break;
        Frame frame;
        frame.sn = static_cast<int64_t>(GetBig(buffer.data(), 8));
        frame.protoId = static_cast<uint16_t>(GetBig(buffer.data() + 8, 2));
        frame.body.assign(buffer.begin() + 10, buffer.end());
        Handle(c, std::move(frame));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Ends the loop after the current frame once Close, Reset or Stop has marked the
            // connection, even if more frames are already buffered.
            if (c->ending) break;
        }
    }
    {
        // Under writeMutex no writer can be using the descriptor while it is closed, and -1 makes
        // later writers do nothing.
        std::lock_guard<std::mutex> lock(c->writeMutex);
        ::close(fd);
        c->fd = -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Set after the descriptor is released and together with the error, so whoever WaitForEnd
    // wakes finds both final.
    c->ended = true;
    c->error = error;
    changed_.notify_all();
}

// Runs on the connection's reader thread, so a delay or a blocked write holds up reading from this
// client only. The frame is recorded before it is acted on; a burst or delay whose body is too
// short is recorded and otherwise ignored.
void GameServer::Handle(const std::shared_ptr<Connection>& c, Frame frame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        c->received.push_back(frame);
        changed_.notify_all();
    }
    const std::vector<uint8_t>& b = frame.body;
    switch (frame.protoId) {
        case kBurst:
            if (b.size() >= 10)
                Burst(c->index, static_cast<uint32_t>(GetBig(b.data(), 4)),
                      static_cast<uint32_t>(GetBig(b.data() + 4, 4)),
                      static_cast<uint16_t>(GetBig(b.data() + 8, 2)));
            return;
        case kDelay:
            if (b.size() >= 4) {
                std::unique_lock<std::mutex> lock(mutex_);
                // Waiting releases mutex_. Other events also signal changed_, but the wait goes on
                // until the time is up or `ending` is set.
                changed_.wait_for(lock, std::chrono::milliseconds(GetBig(b.data(), 4)),
                                  [&] { return c->ending; });
            }
            return;
        case kClose:
            Close(c->index);
            return;
        case kReset:
            Reset(c->index);
            return;
        case kRaw:
            SendRaw(c->index, b);
            return;
        default:
            if (frame.protoId >= kCommandBase || !options_.echo) return;
            Send(c->index, frame);
    }
}

// The lock is released on return, so callers can go on to take either mutex.
std::shared_ptr<GameServer::Connection> GameServer::At(int connection) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (connection < 0 || connection >= static_cast<int>(connections_.size()))
        throw std::out_of_range("game server: no connection " + std::to_string(connection));
    return connections_[static_cast<size_t>(connection)];
}

// The predicate runs with mutex_ held: it may read guarded fields but must not lock mutex_ itself.
// The result is the predicate's last value.
template <class Pred>
bool GameServer::WaitFor(double seconds, Pred pred) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), pred);
}

int GameServer::connectionCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(connections_.size());
}

bool GameServer::WaitForConnections(int n, double seconds) const {
    return WaitFor(seconds, [&] { return static_cast<int>(connections_.size()) >= n; });
}

std::vector<Frame> GameServer::Received(int connection) const {
    auto c = At(connection);
    std::lock_guard<std::mutex> lock(mutex_);
    return c->received;
}

bool GameServer::WaitForFrames(int connection, size_t n, double seconds) const {
    // At() throws for a connection not yet accepted, so its arrival is awaited first.
    if (!WaitForConnections(connection + 1, seconds)) return false;
    auto c = At(connection);
    return WaitFor(seconds, [&] { return c->received.size() >= n; });
}

bool GameServer::WaitForEnd(int connection, double seconds) const {
    if (!WaitForConnections(connection + 1, seconds)) return false;
    auto c = At(connection);
    return WaitFor(seconds, [&] { return c->ended; });
}

std::string GameServer::error(int connection) const {
    auto c = At(connection);
    std::lock_guard<std::mutex> lock(mutex_);
    return c->error;
}

uint64_t GameServer::bytesSent(int connection) const {
    return At(connection)->written.bytes.load();
}

uint64_t GameServer::sendWaits(int connection) const {
    return At(connection)->written.waits.load();
}

void GameServer::Send(int connection, const Frame& frame) {
    SendRaw(connection, EncodeFrame(frame));
}

void GameServer::SendRaw(int connection, const std::vector<uint8_t>& bytes) {
    auto c = At(connection);
    // Held for the whole buffer, so frames sent from different threads do not mix on the wire.
    std::lock_guard<std::mutex> lock(c->writeMutex);
    if (c->fd >= 0) WriteAll(c->fd, bytes.data(), bytes.size(), c->written);
}

void GameServer::Burst(int connection, uint32_t count, uint32_t bodySize, uint16_t protoId) {
    auto c = At(connection);
    constexpr size_t kChunk = 1 << 20;
    // Byte j of frame i's body is (i + j) & 0xFF: one copy from a repeating ramp.
    std::vector<uint8_t> ramp(static_cast<size_t>(bodySize) + 256);
    // The extra 256 bytes leave room for a start offset of up to 255. Frame 258 starts at offset
    // 2, so its body runs 2, 3, 4 and so on.
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = static_cast<uint8_t>(k & 0xFF);
    std::vector<uint8_t> chunk;
    chunk.reserve(kChunk + 14 + bodySize);
    std::lock_guard<std::mutex> lock(c->writeMutex);
    for (uint32_t i = 1; i <= count && c->fd >= 0; ++i) {
        PutBig(chunk, 10 + static_cast<uint64_t>(bodySize), 4);
        PutBig(chunk, i, 8);
        PutBig(chunk, protoId, 2);
        const uint8_t* body = ramp.data() + (i & 0xFF);
        chunk.insert(chunk.end(), body, body + bodySize);
        // Frames are gathered into writes of about 1 MiB; the last frame flushes what is left.
        if (chunk.size() >= kChunk || i == count) {
            if (!WriteAll(c->fd, chunk.data(), chunk.size(), c->written)) return;
            chunk.clear();
        }
    }
}

void GameServer::Close(int connection) {
    auto c = At(connection);
    // Marked first so that a reader in a delay wakes. The shutdown then ends a blocked read, and
    // the reader closes the descriptor.
    MarkEnding(c);
    std::lock_guard<std::mutex> lock(c->writeMutex);
    if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
}

void GameServer::Reset(int connection) {
    auto c = At(connection);
    {
        std::lock_guard<std::mutex> lock(c->writeMutex);
        if (c->fd < 0) return;
        linger abort{1, 0};  // closing sends RST instead of FIN
        ::setsockopt(c->fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::shutdown(c->fd, SHUT_RD);  // wakes a blocked read; the reader then releases the descriptor
    }
    // Marked only after the linger option is set; otherwise a reader woken from a delay could
    // close the descriptor first, and the client would see an orderly end.
    MarkEnding(c);
}

void GameServer::MarkEnding(const std::shared_ptr<Connection>& c) {
    std::lock_guard<std::mutex> lock(mutex_);
    c->ending = true;
    changed_.notify_all();
}

}  // namespace ardenvale::gameserver
