#pragma once
// One ICMP echo to an IPv4 address, measured off the main thread.
//
//   Ping ping("127.0.0.1");
//   ... frames later: if (ping.isDone()) use(ping.time());   // milliseconds, -1 on failure
//
// The echo goes out through an unprivileged ICMP datagram socket where the system admits the
// process's group (net.ipv4.ping_group_range); where it does not, through a raw ICMP socket when the
// process may open one; else the ping fails. A worker thread sends the echo and waits for its reply
// up to `timeoutMs`; the result is delivered on the main thread in the engine's routine step, so
// isDone() and time() change only between frames. A failure (a bad address, refused sockets, no
// route, no reply in time) makes the ping done with time -1 and logs its reason once, as a warning,
// when delivered. A router's ICMP error about the echo (unreachable, time exceeded) ends the wait at once.
//
// Lifetime: a Ping is a handle to shared state; copies see the same ping. DestroyPing (or dropping
// every handle) forgets the result; the worker ends on its own by the time-out.
// Thread: main only.

#include <memory>
#include <string>

namespace kestrel {

class Ping {
public:
    /// How the echo may be sent: an ICMP datagram socket, falling back to a raw socket, or the
    /// datagram socket only (what an unprivileged process gets).
    enum class Sockets { DatagramThenRaw, DatagramOnly };

    static constexpr int kDefaultTimeoutMs = 2000;

    explicit Ping(const std::string& address, int timeoutMs = kDefaultTimeoutMs,
                  Sockets sockets = Sockets::DatagramThenRaw);

    const std::string& ip() const;
    bool isDone() const;
    /// The round trip in whole milliseconds once done; -1 while running and on failure.
    int time() const;
    /// Why the ping failed (empty while running or after a reply).
    const std::string& error() const;
    void DestroyPing();

    /// Delivers finished pings; the engine calls it once a frame (the hook is added by the first
    /// ping).
    static void DeliverAll();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace kestrel
