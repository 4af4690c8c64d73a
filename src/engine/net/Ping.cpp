/*
 * Measures the round trip of one ICMP echo without blocking the frame. The constructor lists the
 * ping as pending and starts a detached worker, which runs Echo and leaves its result in the
 * shared State. DeliverAll, hooked into the frame before routines, copies finished results into
 * the fields that isDone, time and error read, so an answer appears only between frames. The
 * pending list has no lock: creating, destroying and delivering pings belong on the main thread.
 */
#include "engine/net/Ping.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace kestrel {

// Shared by the handle and the worker. The address, timeout and socket choice are set before the
// thread starts and not written again, so the worker reads them without a lock.
struct Ping::State {
    std::string ip;
    int timeoutMs = 0;
    Sockets sockets = Sockets::DatagramThenRaw;
    // Written by the worker before `finished`; read on the main thread after it.
    int workerMs = -1;
    std::string workerError;
    std::atomic<bool> finished{false};
    // The main thread's view.
    bool done = false;
    // Stays -1 after a failure; 0 is a real result, a reply in under a millisecond.
    int ms = -1;
    std::string error;
};

namespace {

using SteadyClock = std::chrono::steady_clock;

// Longest wait a script may ask for; a ping is a probe, not a connection.
constexpr int kMaxTimeoutMs = 30000;

// Weak references let a ping whose handles are gone drop off the list instead of being kept alive
// by it.
struct Registry {
    std::vector<std::weak_ptr<Ping::State>> pending;
    bool hookRegistered = false;
};

Registry& Reg() {
    static Registry r;
    return r;
}

// The Internet checksum: the complement of the ones' complement sum of big-endian 16-bit words, an
// odd last byte counting as a high half. Bytes 08 00 00 01 sum to 0x0801 and give 0xf7fe.
uint16_t Checksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (size & 1) sum += static_cast<uint32_t>(data[size - 1] << 8);
    // Folding can carry again, hence the loop: 0x1ffff becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return htons(static_cast<uint16_t>(~sum));
}

std::string SystemText(const char* what, int code) {
    return std::string(what) + ": " + std::strerror(code);
}

// Opens the echo socket; returns -1 with `error` set when the system refuses every kind allowed.
int OpenSocket(Ping::Sockets sockets, bool& raw, std::string& error) {
    raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        // Report ICMP errors (an unreachable host) as a failed receive instead of dropping them.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
        return fd;
    }
    // Saved now because the raw attempt overwrites errno; the message reports why the datagram
    // socket was refused.
    const int dgramError = errno;
    if (sockets == Ping::Sockets::DatagramThenRaw) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            raw = true;
            return fd;
        }
    }
    error = SystemText(
        "ICMP sockets are refused (net.ipv4.ping_group_range does not admit this "
        "process's group, and raw sockets need privilege)",
        dgramError);
    return -1;
}

// Sends one echo request and waits for its reply. Runs on the worker thread; touches nothing but
// its arguments.
void Echo(const in_addr& to, int timeoutMs, Ping::Sockets sockets, int& ms, std::string& error) {
    bool raw = false;
    const int fd = OpenSocket(sockets, raw, error);
    if (fd < 0) return;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // Workers run at the same time, so the counter is atomic. Raw sockets of this process share
    // one identifier, and the sequence number tells their replies apart. It wraps from 65535 to 0.
    static std::atomic<uint16_t> nextSequence{1};
    const uint16_t sequence = nextSequence++;
    // A datagram socket's identifier is its local port, set by the kernel; a raw one carries ours.
    const uint16_t ident = static_cast<uint16_t>(::getpid() & 0xffff);
    uint8_t packet[sizeof(icmphdr) + 16] = {};
    auto* header = reinterpret_cast<icmphdr*>(packet);
    header->type = ICMP_ECHO;
    header->un.echo.id = htons(ident);
    header->un.echo.sequence = htons(sequence);
    std::memcpy(packet + sizeof(icmphdr), "kestrel-ping-0123", 16);
    // The sum has to be taken last, over the filled packet with its checksum field still zero.
    header->checksum = Checksum(packet, sizeof packet);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr = to;
    const auto sent = SteadyClock::now();
    if (::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address) <
        0) {
        error = SystemText("sending the echo failed", errno);
        return;
    }
    // Fixed once from the send time, so unrelated packets and interrupted waits don't extend the
    // timeout.
    const auto deadline = sent + std::chrono::milliseconds(timeoutMs);
    uint8_t reply[1500];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        // The cast drops fractions, so with 0.6 ms left the wait is already over.
        if (left.count() <= 0) {
            error = "no reply within " + std::to_string(timeoutMs) + " ms";
            return;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            error = SystemText("waiting for the reply failed", errno);
            return;
        }
        if (ready == 0) continue;  // the deadline check above ends the wait
        // IP_RECVERR makes an ICMP error show up here on a datagram socket. Reading SO_ERROR
        // fetches and clears it; if it holds nothing, the host counts as unreachable.
        if (!raw && (p.revents & POLLERR)) {
            int code = 0;
            socklen_t size = sizeof code;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &size);
            error = SystemText("the echo was refused on its way", code ? code : EHOSTUNREACH);
            return;
        }
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t n =
            ::recvfrom(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            error = SystemText("receiving the reply failed", errno);
            return;
        }
        size_t offset = 0;
        if (raw) {  // a raw socket hands over the IP header too
            if (static_cast<size_t>(n) < sizeof(iphdr)) continue;
            // The header length is in 32-bit words: the usual 5 puts the ICMP header at byte 20.
            offset = static_cast<size_t>(reinterpret_cast<const iphdr*>(reply)->ihl) * 4;
        }
        if (static_cast<size_t>(n) < offset + sizeof(icmphdr)) continue;
        icmphdr got;
        std::memcpy(&got, reply + offset, sizeof got);
        if (raw && (got.type == ICMP_DEST_UNREACH || got.type == ICMP_TIME_EXCEEDED)) {
            // An error about our echo carries its IP header and its first eight bytes.
            const size_t inner = offset + sizeof(icmphdr);
            if (static_cast<size_t>(n) < inner + sizeof(iphdr)) continue;
            // With two plain 20-byte IP headers, the quoted one starts at 20 + 8 = 28 and our echo
            // at 48, so the packet needs at least 56 bytes.
            const size_t echoAt =
                inner + static_cast<size_t>(reinterpret_cast<const iphdr*>(reply + inner)->ihl) * 4;
            if (static_cast<size_t>(n) < echoAt + sizeof(icmphdr)) continue;
            icmphdr echo;
            std::memcpy(&echo, reply + echoAt, sizeof echo);
            // A raw socket also sees errors about other programs' packets, so only one quoting
            // this identifier and sequence ends the wait.
            if (echo.type != ICMP_ECHO || ntohs(echo.un.echo.id) != ident ||
                ntohs(echo.un.echo.sequence) != sequence)
                continue;
            error = std::string(got.type == ICMP_DEST_UNREACH ? "destination unreachable"
                                                              : "time to live exceeded") +
                    " (ICMP code " + std::to_string(got.code) + ")";
            return;
        }
        if (from.sin_addr.s_addr != to.s_addr || got.type != ICMP_ECHOREPLY) continue;
        if (ntohs(got.un.echo.sequence) != sequence) continue;
        // Not compared for a datagram socket, where the kernel has replaced the identifier we
        // wrote.
        if (raw && ntohs(got.un.echo.id) != ident) continue;
        ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - sent).count());
        return;
    }
}

void EnsureHook() {
    auto& r = Reg();
    // Without this flag each new Ping would add another hook.
    if (r.hookRegistered) return;
    // Engine::Reset keeps hooks, so one registration serves the whole process.
    Engine::Get().AddHook(FramePhase::BeforeRoutines, [] { Ping::DeliverAll(); });
    r.hookRegistered = true;
}

}  // namespace

Ping::Ping(const std::string& address, int timeoutMs, Sockets sockets) : state_(std::make_shared<State>()) {
    state_->ip = address;
    // Zero and negative timeouts become 1 ms, and longer ones than the limit are cut to 30000.
    state_->timeoutMs = std::clamp(timeoutMs, 1, kMaxTimeoutMs);
    state_->sockets = sockets;
    EnsureHook();
    Reg().pending.push_back(state_);
    in_addr to{};
    // Takes dotted IPv4 only; host names are not looked up. The ping is already pending, so the
    // failure arrives through DeliverAll like any other and isDone is still false on return.
    if (::inet_pton(AF_INET, address.c_str(), &to) != 1) {
        state_->workerError = "not an IPv4 address";
        state_->finished = true;
        return;
    }
    // The worker owns a reference: dropping every handle never leaves it writing to freed state.
    std::thread([s = state_, to] {
        int ms = -1;
        std::string error;
        // An exception leaving a thread's function would end the process, so it becomes the ping's
        // error text instead.
        try {
            Echo(to, s->timeoutMs, s->sockets, ms, error);
        } catch (const std::exception& e) {
            error = e.what();
        }
        s->workerMs = error.empty() ? ms : -1;
        s->workerError = error;
        // The release pairs with the acquire in DeliverAll: whoever sees true also sees both
        // fields written above, so this store must stay last.
        s->finished.store(true, std::memory_order_release);
    }).detach();
}

const std::string& Ping::ip() const {
    return state_->ip;
}

bool Ping::isDone() const {
    return state_->done;
}

int Ping::time() const {
    return state_->done ? state_->ms : -1;
}

const std::string& Ping::error() const {
    return state_->error;
}

// Leaving the pending list means a later result is never delivered. The worker isn't stopped; it
// runs until its reply, error or timeout and writes to the State it still holds.
void Ping::DestroyPing() {
    std::erase_if(Reg().pending, [&](const std::weak_ptr<State>& w) { return w.lock() == state_; });
    state_->done = false;
    state_->ms = -1;
}

// Works in two passes: finished pings first leave the list and are held by strong references, then
// they are filled in and logged, when the list is no longer being walked. Abandoned ones go
// without a log line.
void Ping::DeliverAll() {
    auto& pending = Reg().pending;
    std::vector<std::shared_ptr<State>> ready;
    std::erase_if(pending, [&](const std::weak_ptr<State>& w) {
        auto s = w.lock();
        if (!s) return true;
        if (!s->finished.load(std::memory_order_acquire)) return false;
        ready.push_back(std::move(s));
        return true;
    });
    for (auto& s : ready) {
        s->done = true;
        s->ms = s->workerMs;
        s->error = s->workerError;
        if (!s->error.empty()) Debug::LogWarning("Ping " + s->ip + " failed: " + s->error);
    }
}

}  // namespace kestrel
