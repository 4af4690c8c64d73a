// Game connection benchmarks, against the development game server on 127.0.0.1.
//
//  - Receive throughput of the client's receive thread (frames of 64-byte and 1 KiB bodies pushed by
//    the server, counted when they are all in the receive queue) against a plain blocking read loop over the
//    same kind of stream in the same run: recv() into a 64 KiB buffer, frames cut out and each body
//    copied into its own vector. The ratio client/plain is printed at the end (goal for 1 KiB: 0.8).
//  - Main-thread cost of one Run() that dispatches 50 received messages and begins 50 sends.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "gameserver/GameServer.h"
#include "common/ServerConfig.h"
#include "net/ClientSocket.h"

using ardenvale::Bytes;
using ardenvale::ClientSocket;
using ardenvale::gameserver::GameServer;

namespace {

constexpr uint32_t kFrames = 50000;
std::map<int, double> g_clientRate, g_plainRate;  // body size -> bytes of body per second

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
        bool connected = false;
        socket->LuaDispatchEvent([this](int64_t, int, const Bytes&) { ++dispatched; },
                                 [&connected](int code) { connected |= code == ClientSocket::Connected; });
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
    double seconds = 0;
    for (auto _ : state) {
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
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        SpinUntil([&] {
            s.socket->Run();
            return s.dispatched >= target;
        });
        if (!all || s.dispatched != target) {
            state.SkipWithError("frames did not all arrive");
            break;
        }
    }
    const double bytes = static_cast<double>(state.iterations()) * kFrames * bodySize;
    g_clientRate[static_cast<int>(bodySize)] = bytes / seconds;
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
    double seconds = 0;
    for (auto _ : state) {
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
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    ::close(fd);
    const double bytes = static_cast<double>(state.iterations()) * kFrames * bodySize;
    g_plainRate[static_cast<int>(bodySize)] = bytes / seconds;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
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
BENCHMARK(BM_RunDispatch50Send50)
    ->Name("Run/dispatch50_send50")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto [size, plain] : g_plainRate) {
        auto client = g_clientRate.find(size);
        if (client == g_clientRate.end() || plain <= 0) continue;
        std::printf(
            "\nreceive, %d-byte bodies: plain loop %.1f MB/s, client %.1f MB/s, ratio client/plain %.2f\n",
            size, plain / 1e6, client->second / 1e6, client->second / plain);
    }
    return 0;
}
