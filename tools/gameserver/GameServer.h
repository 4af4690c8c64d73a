#pragma once
// A game server for development and tests: listens on 127.0.0.1 (a port the system picks unless one
// is given), speaks the game connection's framing and, by default, echoes every frame back.
//
// Frame on the wire: 4-byte big-endian length of what follows (10 + body length), 8-byte big-endian
// sequence number, 2-byte big-endian message id, body.
//
// A client steers it with command frames (message ids from kCommandBase up; they are recorded but not
// echoed), and the owner of the object can do the same through the methods below:
//   Burst     body: count (u32), body size (u32), message id (u16): pushes `count` frames numbered
//             1..count whose body byte j is (sn + j) & 0xFF, `size` bytes
//   Delay     body: milliseconds (u32): waits that long before reading further (Close and Reset
//             end the wait)
//   Close     ends the connection in order (FIN)
//   Reset     aborts the connection (RST)
//   Raw       body: bytes written to the stream exactly as given (malformed frames, partial frames)
// A frame from the client whose length field is below 10 or above the server's limit ends that
// connection; error() tells why.
//
// Connections are numbered from 0 in the order they were accepted. Thread: any; every method may be
// called while the server's own threads run.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ardenvale::gameserver {

struct Frame {
    int64_t sn = 0;
    uint16_t protoId = 0;
    std::vector<uint8_t> body;
};

/// The frame's bytes on the wire.
std::vector<uint8_t> EncodeFrame(const Frame& frame);

enum Command : uint16_t {
    kCommandBase = 0xFF00,
    kBurst = 0xFF01,
    kDelay = 0xFF02,
    kClose = 0xFF03,
    kReset = 0xFF04,
    kRaw = 0xFF05,
};

/// Bodies of the command frames.
std::vector<uint8_t> BurstBody(uint32_t count, uint32_t bodySize, uint16_t protoId);
std::vector<uint8_t> DelayBody(uint32_t milliseconds);

class GameServer {
public:
    struct Options {
        int port = 0;  // 0: the system picks one
        bool echo = true;
        int32_t maxFrameLength = 64 * 1024 * 1024;
    };

    GameServer();
    explicit GameServer(Options options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    /// Binds and starts accepting; throws std::runtime_error when it cannot.
    void Start();
    /// Closes every connection and waits for the server's threads (also done by the destructor).
    void Stop();
    int port() const { return port_; }

    int connectionCount() const;
    /// Waits (up to `seconds` of real time) until `n` connections were accepted; returns whether.
    bool WaitForConnections(int n, double seconds) const;
    /// Frames received on a connection so far, commands included, oldest first.
    std::vector<Frame> Received(int connection) const;
    /// Waits until a connection has received `n` frames; returns whether it did in time.
    bool WaitForFrames(int connection, size_t n, double seconds) const;
    /// Waits until a connection has ended (either side); returns whether it did in time.
    bool WaitForEnd(int connection, double seconds) const;
    /// Why the server ended a connection on its own (a malformed frame); empty otherwise.
    std::string error(int connection) const;
    /// Bytes written to a connection so far.
    uint64_t bytesSent(int connection) const;
    /// How many writes to a connection found no room (the client was not reading) and waited.
    uint64_t sendWaits(int connection) const;

    void Send(int connection, const Frame& frame);
    void SendRaw(int connection, const std::vector<uint8_t>& bytes);
    void Burst(int connection, uint32_t count, uint32_t bodySize, uint16_t protoId = 1);
    void Close(int connection);
    void Reset(int connection);

private:
    struct Connection;
    void AcceptLoop();
    void ReadLoop(const std::shared_ptr<Connection>& c);
    void Handle(const std::shared_ptr<Connection>& c, Frame frame);
    std::shared_ptr<Connection> At(int connection) const;
    void MarkEnding(const std::shared_ptr<Connection>& c);
    template <class Pred>
    bool WaitFor(double seconds, Pred pred) const;

    Options options_;
    int listenFd_ = -1;
    int port_ = 0;
    bool stopping_ = false;
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::shared_ptr<Connection>> connections_;
};

}  // namespace ardenvale::gameserver
