// Game connection benchmarks, against the development game server on 127.0.0.1.
//
//  - Receive throughput of the client's receive thread (frames of 64-byte and 1 KiB bodies pushed by
//    the server, counted when they are all in the receive queue) against a plain blocking read loop over the
//    same kind of stream in the same run: recv() into a 64 KiB buffer, frames cut out and each body
//    copied into its own vector. The ratio client/plain is printed at the end (goal for 1 KiB: 0.9).
//  - Send throughput: frames of 50 messages with 64-byte bodies (Send fifty times, then Run) into a
//    sink that only counts bytes, against a plain writer that frames the same 50 messages into one
//    buffer and writes it with one send() (goal: 0.8).
//  - Main-thread cost of one Run() that dispatches 50 received messages and begins 50 sends.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "common/ServerConfig.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "gameserver/GameServer.h"
#include "net/ClientSocket.h"
#include "support/RunSummary.h"

using ardenvale::Bytes;
using ardenvale::ClientSocket;
using ardenvale::gameserver::GameServer;

namespace {

constexpr uint32_t kFrames = 50000;
constexpr uint32_t kSendFrames = 4000;  // frames of 50 messages per iteration
constexpr size_t kSendBody = 64;
constexpr size_t kSendWire = 14 + kSendBody;

template <class Pred>
bool SpinUntil(Pred pred, double seconds = 60) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred())
        if (std::chrono::steady_clock::now() > deadline) return false;
    return true;
}

/// One server and one connected client for the whole program (the client is a singleton).
struct Setup {
    GameServer server{GameServer::Options{.echo = false}};
    ClientSocket* socket = nullptr;
    uint64_t dispatched = 0;
    bool connected = false;
    int connection = 0;

    Setup() {
        kestrel::Debug::MarkMainThread();
        kestrel::Debug::SetConsole(false);
        server.Start();
        ardenvale::ServerConfig::Ip = "127.0.0.1";
        ardenvale::ServerConfig::Port = server.port();
        // The receive benchmark queues a whole burst before dispatching it: room for all of it.
        ClientSocket::MaxReceiveQueueMessages = static_cast<int32_t>(kFrames);
        ClientSocket::MaxReceiveQueueBytes = static_cast<int32_t>(kFrames * (10 + 1024));
        socket = ClientSocket::GetInstance();
        // The handlers outlive this constructor: they count into the (never destroyed) setup.
        socket->LuaDispatchEvent([this](int64_t, int, std::span<const uint8_t>) { ++dispatched; },
                                 [this](int code) { connected |= code == ClientSocket::Connected; });
        socket->Connect();
        if (!SpinUntil([&] {
                socket->Run();
                return connected;
            }))
            std::fprintf(stderr, "net_bench: the client did not connect\n");
        server.WaitForConnections(1, 10);
    }
    static Setup& Get() {
        static Setup* setup = new Setup();
        return *setup;
    }
};

/// Frames through the receive thread into the receive queue. Run() drains the queue after the timing
/// (it hands out only 50 a call by design, so a burst of 50 000 waits in the queue in the game too).
void BM_ClientReceive(benchmark::State& state) {
    const uint32_t bodySize = static_cast<uint32_t>(state.range(0));
    Setup& s = Setup::Get();
    // One burst: the time until all of it is queued, or a negative value when it did not all arrive.
    const auto burst = [&] {
        const uint64_t target = s.dispatched + kFrames;
        s.socket->SendPriority(0, ardenvale::gameserver::kBurst,
                               ardenvale::gameserver::BurstBody(kFrames, bodySize, 1));
        auto t0 = std::chrono::steady_clock::now();
        s.socket->Run();  // sends the command
        bool all = SpinUntil([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            return s.socket->Queues().recMsgCount >= kFrames;
        });
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        SpinUntil([&] {
            s.socket->Run();
            return s.dispatched >= target;
        });
        return all && s.dispatched == target ? elapsed : -1.0;
    };
    // Not timed: a process's first burst also measures the system handing out fresh pages, which
    // the plain reader below (it holds 50 bodies at most) never meets. Both sides warm up alike.
    burst();
    for (auto _ : state) {
        const double elapsed = burst();
        if (elapsed < 0) {
            state.SkipWithError("frames did not all arrive");
            break;
        }
        state.SetIterationTime(elapsed);
    }
    const double bytes = static_cast<double>(state.iterations()) * kFrames * bodySize;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}

void BM_PlainReceive(benchmark::State& state) {
    const uint32_t bodySize = static_cast<uint32_t>(state.range(0));
    GameServer server(GameServer::Options{.echo = false});
    server.Start();
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(server.port()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    std::vector<uint8_t> buffer(64 * 1024);
    std::vector<uint8_t> pending;
    std::vector<std::vector<uint8_t>> bodies;
    const auto burst = [&] {
        auto t0 = std::chrono::steady_clock::now();
        auto command = ardenvale::gameserver::EncodeFrame(
            {0, ardenvale::gameserver::kBurst, ardenvale::gameserver::BurstBody(kFrames, bodySize, 1)});
        ::send(fd, command.data(), command.size(), 0);
        uint32_t frames = 0;
        while (frames < kFrames) {
            ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            pending.insert(pending.end(), buffer.begin(), buffer.begin() + n);
            size_t at = 0;
            while (pending.size() - at >= 4) {
                uint32_t len = uint32_t(pending[at]) << 24 | uint32_t(pending[at + 1]) << 16 |
                               uint32_t(pending[at + 2]) << 8 | pending[at + 3];
                if (pending.size() - at - 4 < len) break;
                bodies.emplace_back(pending.begin() + static_cast<std::ptrdiff_t>(at + 14),
                                    pending.begin() + static_cast<std::ptrdiff_t>(at + 4 + len));
                at += 4 + len;
                ++frames;
            }
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
            if (bodies.size() >= 50) bodies.clear();  // handed on, like a dispatch
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return frames == kFrames ? elapsed : -1.0;
    };
    burst();  // not timed, as for the client
    for (auto _ : state) {
        const double elapsed = burst();
        if (elapsed < 0) {
            state.SkipWithError("the connection ended before the burst did");
            break;
        }
        state.SetIterationTime(elapsed);
    }
    ::close(fd);
    const double bytes = static_cast<double>(state.iterations()) * kFrames * bodySize;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}

/// A listening socket on 127.0.0.1 whose one accepted connection is read and counted, nothing else.
struct Sink {
    int listener = -1;
    int port = 0;
    std::atomic<uint64_t> bytes{0};
    std::atomic<int> accepted{-1};
    std::thread reader;

    Sink() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            std::abort();
        port = ntohs(addr.sin_port);
        reader = std::thread([this] {
            const int fd = ::accept(listener, nullptr, nullptr);
            accepted = fd;
            std::vector<uint8_t> buffer(256 * 1024);
            for (ssize_t n; (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;)
                bytes += static_cast<uint64_t>(n);
        });
    }
    ~Sink() {
        // Ends the reader whether it still waits for the connection or the peer never closed it.
        ::shutdown(listener, SHUT_RDWR);
        if (const int fd = accepted.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
        reader.join();
        // Closed only now, after the reader, so that no other socket can take its number before.
        if (const int fd = accepted.load(); fd >= 0) ::close(fd);
        ::close(listener);
    }
};

/// Waits until the sink has counted `total` bytes; false after 60 s.
bool Drained(const Sink& sink, uint64_t total) {
    return SpinUntil([&] { return sink.bytes.load() >= total; });
}

void BM_PlainBatchedSend(benchmark::State& state) {
    Sink sink;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(sink.port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    const std::vector<uint8_t> body(kSendBody, 0x42);
    uint64_t total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (uint32_t f = 0; f < kSendFrames; ++f) {
            std::vector<uint8_t> out;
            for (int m = 0; m < 50; ++m) {
                auto frame = ardenvale::gameserver::EncodeFrame({0, 1, body});
                out.insert(out.end(), frame.begin(), frame.end());
            }
            for (size_t at = 0; at < out.size();) {
                const ssize_t n = ::send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
        }
        total += uint64_t{kSendFrames} * 50 * kSendWire;
        const bool all = Drained(sink, total);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(elapsed);
        if (!all) state.SkipWithError("the sink did not get every byte");
    }
    ::close(fd);
}

void BM_ClientSend(benchmark::State& state) {
    Setup::Get();  // the receive benchmarks' connection is replaced by one to the sink
    Sink sink;
    ClientSocket* socket = ClientSocket::GetInstance();
    // Events of this connection may still come after the benchmark returns: the flag outlives it.
    static bool connected;
    connected = false;
    socket->LuaDispatchEvent([](int64_t, int, std::span<const uint8_t>) {},
                             [](int code) { connected |= code == ClientSocket::Connected; });
    ardenvale::ServerConfig::Port = sink.port;
    socket->Connect();
    if (!SpinUntil([&] {
            socket->Run();
            return connected;
        })) {
        state.SkipWithError("the client did not connect to the sink");
        return;
    }
    const Bytes body(kSendBody, 0x42);
    uint64_t total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (uint32_t f = 0; f < kSendFrames; ++f) {
            for (int m = 0; m < 50; ++m)
                socket->Send(0, 1, body);
            socket->Run();
        }
        total += uint64_t{kSendFrames} * 50 * kSendWire;
        const bool all = Drained(sink, total);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(elapsed);
        if (!all) state.SkipWithError("the sink did not get every byte");
    }
    socket->Closed();
}

void BM_RunDispatch50Send50(benchmark::State& state) {
    Setup& s = Setup::Get();
    const Bytes body(64, 0x42);
    for (auto _ : state) {
        const uint64_t before = s.dispatched;
        s.socket->SendPriority(0, ardenvale::gameserver::kBurst, ardenvale::gameserver::BurstBody(50, 64, 1));
        s.socket->Run();  // sends the command
        SpinUntil([&] { return s.socket->Queues().recMsgCount >= 50; });
        for (int i = 0; i < 50; ++i)
            s.socket->Send(0, 1, body);
        auto t0 = std::chrono::steady_clock::now();
        s.socket->Run();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (s.dispatched - before < 50) state.SkipWithError("fewer than 50 messages were dispatched");
    }
}

}  // namespace

BENCHMARK(BM_PlainReceive)
    ->Name("PlainReceive")
    ->Arg(64)
    ->Arg(1024)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_ClientReceive)
    ->Name("ClientReceive")
    ->Arg(64)
    ->Arg(1024)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
// Before the send benchmarks: ClientSend moves the client's connection to its sink for good.
BENCHMARK(BM_RunDispatch50Send50)
    ->Name("Run/dispatch50_send50")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBatchedSend)
    ->Name("PlainBatchedSend")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_ClientSend)->Name("ClientSend")->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench_support::RunSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    benchmark::Shutdown();
    // Rates are amounts over times, so the ratio of two rates is the inverse ratio of their times.
    std::printf("\nmedians (lowest–highest) over the repetitions, milliseconds per iteration\n");
    const auto line = [&](const std::string& what, const std::string& plain, const std::string& client,
                          const char* goal) {
        const bench_support::Spread r = summary.TimeRatio(plain, client);
        if (r.empty()) return;
        std::printf("  %-34s plain %s, client %s: ratio client/plain %.2f (%s, %zu runs), goal %s\n",
                    what.c_str(), summary.Time(plain).Text("%.2f").c_str(),
                    summary.Time(client).Text("%.2f").c_str(), r.median, r.Range("%.2f").c_str(), r.count,
                    goal);
    };
    for (int size : {64, 1024})
        line("receive, " + std::to_string(size) + "-byte bodies", "PlainReceive/" + std::to_string(size),
             "ClientReceive/" + std::to_string(size), size == 1024 ? ">= 0.9" : "-");
    line("send, frames of 50 x 64 bytes", "PlainBatchedSend", "ClientSend", ">= 0.8");
    return 0;
}
