// The foreground download against a plain libcurl loop over the same files from the same nginx.
//
//   HotFixWork/2000x8KiB   the update's download of 2000 files of 8 KiB into a fresh device directory
//   PlainCurl/2000x8KiB    one reused easy handle fetching the same files one after another (baseline)
//   SaveOnly/2000x8KiB     the writes of a naive update: each file and the growing version file, each
//                          atomically and synced to the disk on its own (what the update avoids)
//   HotFixWork/256MiB      one file of 256 MiB, three times; reports the process's peak resident
//                          memory above its resident size at the start of each download (goal: below
//                          64 MiB), with the spread over the runs
//
// Frames are run back to back (no frame-rate cap), so the client's figure is its best case; the
// 60x8KiB_60fps run measures what the app's capped loop costs per file.
// The ratio client/plain is printed at the end.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/io/File.h"
#include "common/AssetDataPath.h"
#include "common/ServerConfig.h"
#include "platform/SDKBase.h"
#include "platform/SDKManager.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"
#include "update/HotFixManager.h"
#include "update/HotFixVersion.h"
#include "update/HotFixWindow.h"
#include "update/HotFixWork.h"
#include "update/UpdateWindowContent.h"

using namespace ardenvale;
using testing_support::NginxServer;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr int kSmallCount = 2000;
constexpr size_t kSmallSize = 8 * 1024;
constexpr int64_t kLargeSize = 256LL * 1024 * 1024;

/// The platform SDK as the update sees it: counts quits instead of ending the process.
class BenchSdk : public SDKBase {
public:
    void AfSdk_Event(const std::string&) override {}
    void QuitNow() override { ++quits; }
    int quits = 0;
};

std::string Md5Hex(const void* data, size_t size) {
    return HotFixFormat::Md5Hex(std::span(static_cast<const uint8_t*>(data), size));
}

/// The published files, generated once; nginx serves them for the whole run.
struct Published {
    TempDir root;
    std::vector<HotFixFile> small;
    HotFixFile large;
    std::unique_ptr<NginxServer> nginx;

    Published() {
        std::mt19937_64 rng(42);
        std::string content(kSmallSize, '\0');
        for (int i = 0; i < kSmallCount; ++i) {
            for (size_t j = 0; j < content.size(); j += 8) {
                uint64_t v = rng();
                std::memcpy(&content[j], &v, 8);
            }
            char name[16];
            std::snprintf(name, sizeof name, "f%05d", 10000 + i);
            HotFixFile f{name, Md5Hex(content.data(), content.size()),
                         static_cast<int64_t>(content.size()), false};
            root.Write("res/" + f.Name + "_" + f.MD5, content);
            small.push_back(std::move(f));
        }
        large = WriteLarge(rng);
        nginx = std::make_unique<NginxServer>(root.path());
        ServerConfig::Resource = nginx->Url("/res");
    }

    /// Streams the large file to disk in 1 MiB pieces, so generating it leaves no peak behind.
    HotFixFile WriteLarge(std::mt19937_64& rng) {
        std::vector<uint8_t> chunk(1024 * 1024);
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
        const fs::path temp = root.path() / "res" / "large.part";
        {
            std::ofstream out(temp, std::ios::binary);
            for (int64_t written = 0; written < kLargeSize; written += static_cast<int64_t>(chunk.size())) {
                for (size_t j = 0; j < chunk.size(); j += 8) {
                    uint64_t v = rng();
                    std::memcpy(&chunk[j], &v, 8);
                }
                EVP_DigestUpdate(ctx, chunk.data(), chunk.size());
                out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
            }
            if (!out) throw std::runtime_error("cannot write the large file");
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_DigestFinal_ex(ctx, digest, &len);
        EVP_MD_CTX_free(ctx);
        std::string hex;
        static const char* kHex = "0123456789abcdef";
        for (unsigned i = 0; i < len; ++i) {
            hex += kHex[digest[i] >> 4];
            hex += kHex[digest[i] & 15];
        }
        HotFixFile f{"big00001", hex, kLargeSize, false};
        fs::rename(temp, root.path() / "res" / (f.Name + "_" + f.MD5));
        return f;
    }
};

Published& Files() {
    static Published published;
    return published;
}

std::shared_ptr<BenchSdk> g_sdk;

/// The engine as the launch leaves it for the update: UI and fonts loaded, a LAN connection, the
/// update manager present (with the version check off, so it hands over at once and stays idle).
void SetUpEngine() {
    kestrel::Engine::Reset();
    HotFixWindow::OnDestroy();
    kestrel::Debug::Reset();
    kestrel::Debug::MarkMainThread();
    kestrel::Debug::SetConsole(false);
    update_test::LoadUpdateWindowContent((testing_support::SourceDir() / "content").string());
    kestrel::Application::internetReachability = kestrel::NetworkReachability::ReachableViaLocalAreaNetwork;
    AssetDataPath::IsSDK = false;
    AssetDataPath::IsHotFix = false;
    AssetDataPath::HotFixPlayAndDown = false;
    AssetDataPath::IsLogo = false;
    AssetDataPath::IsLog = false;
    g_sdk = std::make_shared<BenchSdk>();
    SDKManager::GetInstance()->MsdkApi = g_sdk;
    HotFixManager::GetInstance();
    kestrel::Engine::Get().Step(1.0 / 60.0);
}

struct RunResult {
    bool done = false;
    long frames = 0;
    double seconds = 0;         // from the start to the completion: the game may start
    double durableSeconds = 0;  // from the start until every write of the update is on the disk
    std::string error;
};

/// Downloads `files` through HotFixWork into `device`, running frames back to back until it completes.
/// With `framePeriod` > 0 each frame starts one period after the last, as in the app's capped loop.
RunResult RunWork(const TempDir& device, const std::vector<HotFixFile>& files, double framePeriod = 0) {
    kestrel::Application::persistentDataPath = device.str();
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    auto work = HotFixWork::Create(HotFixFormat::VersionFileName(), std::make_shared<std::string>("1\n"),
                                   files, [&result] { result.done = true; });
    const auto deadline = start + std::chrono::seconds(300);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(framePeriod));
    auto nextFrame = start;
    while (!result.done) {
        if (framePeriod > 0) {
            std::this_thread::sleep_until(nextFrame);
            nextFrame += period;
        }
        if (g_sdk->quits > 0 || std::chrono::steady_clock::now() > deadline) {
            result.error = g_sdk->quits > 0 ? "the update asked to quit (a failed request or write)"
                                            : "the update did not complete in 300 s";
            break;
        }
        kestrel::Engine::Get().Step(1.0 / 60.0);
        ++result.frames;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    work->FinishWrites();  // the game would go on meanwhile; the last flush lands here
    result.durableSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

double g_plainSeconds = 0;
double g_clientSeconds = 0;
double g_clientDurableSeconds = 0;
double g_clientFramesPerFile = 0;
double g_saveSeconds[2] = {0, 0};
double g_cappedFramesPerFile = 0;

void BM_HotFixWork_2000x8KiB(benchmark::State& state) {
    Published& pub = Files();
    SetUpEngine();
    double total = 0, durable = 0;
    long frames = 0;
    // Every device directory stays until the end: removing 2000 files just before the next run
    // would make that run's file creations pay for the removal (ext4 skips inodes freed moments ago).
    std::vector<std::unique_ptr<TempDir>> used;
    for (auto _ : state) {
        auto device = std::make_unique<TempDir>();
        RunResult r = RunWork(*device, pub.small);
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        state.SetIterationTime(r.seconds);
        total += r.seconds;
        durable += r.durableSeconds;
        frames += r.frames;
        const std::string last = device->Read(pub.small.back().Name);
        if (last.size() != kSmallSize || Md5Hex(last.data(), last.size()) != pub.small.back().MD5) {
            state.SkipWithError("the last file on the device is wrong");
            break;
        }
        used.push_back(std::move(device));
    }
    const double n = static_cast<double>(state.iterations());
    g_clientSeconds = total / n;
    g_clientDurableSeconds = durable / n;
    state.counters["durable_s"] = g_clientDurableSeconds;
    g_clientFramesPerFile = static_cast<double>(frames) / n / kSmallCount;
    state.counters["frames_per_file"] = g_clientFramesPerFile;
    state.counters["files_per_s"] = benchmark::Counter(n * kSmallCount, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSmallCount * kSmallSize);
    kestrel::Engine::Reset();
    HotFixWindow::OnDestroy();
}

/// The same download in a loop capped at 60 frames a second, over the first 60 files only.
void BM_HotFixWork_Capped60fps(benchmark::State& state) {
    Published& pub = Files();
    SetUpEngine();
    const std::vector<HotFixFile> files(pub.small.begin(), pub.small.begin() + 60);
    long frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<TempDir>();
        state.ResumeTiming();
        RunResult r = RunWork(*device, files, 1.0 / 60.0);
        frames += r.frames;
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
    g_cappedFramesPerFile = static_cast<double>(frames) / static_cast<double>(state.iterations()) / 60.0;
    state.counters["frames_per_file"] = g_cappedFramesPerFile;
    kestrel::Engine::Reset();
    HotFixWindow::OnDestroy();
}

size_t AppendBody(char* ptr, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::vector<uint8_t>*>(user);
    body->insert(body->end(), reinterpret_cast<uint8_t*>(ptr), reinterpret_cast<uint8_t*>(ptr) + size * count);
    return size * count;
}

void BM_PlainCurl_2000x8KiB(benchmark::State& state) {
    Published& pub = Files();
    CURL* easy = curl_easy_init();
    std::vector<uint8_t> body;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    const std::string base = pub.nginx->Url("/res/");
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const HotFixFile& f : pub.small) {
            body.clear();
            const std::string url = base + f.Name + "_" + f.MD5;
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            long status = 0;
            CURLcode rc = curl_easy_perform(easy);
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            if (rc != CURLE_OK || status != 200 || body.size() != kSmallSize) {
                state.SkipWithError(("plain fetch of " + url + " failed").c_str());
                break;
            }
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    curl_easy_cleanup(easy);
    g_plainSeconds = total / static_cast<double>(state.iterations());
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSmallCount, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSmallCount * kSmallSize);
}

/// The update's disk work alone: each file and then the whole, growing version file, both atomically
/// (argument 1), or the files only (argument 0).
void BM_SaveOnly_2000x8KiB(benchmark::State& state) {
    const bool withList = state.range(0) != 0;
    Published& pub = Files();
    const std::vector<uint8_t> bytes(kSmallSize, 0x5a);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<TempDir>();
        std::string list = "1\n";
        const std::string versionPath = device->str() + "/" + HotFixFormat::VersionFileName();
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        for (const HotFixFile& f : pub.small) {
            kestrel::File::WriteAllBytesAtomic(device->str() + "/" + f.Name, bytes);
            list.append(HotFixFormat::RowLine(f, false));
            if (withList) kestrel::File::WriteAllTextAtomic(versionPath, list);
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
    g_saveSeconds[withList ? 1 : 0] = total / static_cast<double>(state.iterations());
}

/// VmHWM or VmRSS of this process in bytes.
int64_t StatusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t len = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, len, key) == 0 && line.size() > len && line[len] == ':')
            return std::atoll(line.c_str() + len + 1) * 1024;
    return -1;
}

/// Resets the peak to the current resident size (Linux 4.0 and later); false when refused.
bool ResetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

constexpr double kPeakGoalMiB = 64.0;
double g_peakMiB = 0;
std::vector<double> g_peaksAboveStartMiB;  // one per run
bool g_peakReset = false;

void BM_HotFixWork_256MiB(benchmark::State& state) {
    Published& pub = Files();
    SetUpEngine();
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<TempDir>();
        g_peakReset = ResetPeak();
        const int64_t before = g_peakReset ? StatusBytes("VmRSS") : StatusBytes("VmHWM");
        state.ResumeTiming();
        RunResult r = RunWork(*device, {pub.large});
        state.PauseTiming();
        const int64_t after = StatusBytes("VmHWM");
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        if (static_cast<int64_t>(fs::file_size(device->path() / pub.large.Name)) != kLargeSize) {
            state.SkipWithError("the large file on the device has the wrong size");
            break;
        }
        g_peakMiB = std::max(g_peakMiB, static_cast<double>(after) / (1024.0 * 1024.0));
        g_peaksAboveStartMiB.push_back(static_cast<double>(after - before) / (1024.0 * 1024.0));
        device.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = g_peakMiB;
    if (!g_peaksAboveStartMiB.empty())
        state.counters["peak_above_start_MiB"] =
            *std::max_element(g_peaksAboveStartMiB.begin(), g_peaksAboveStartMiB.end());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kLargeSize);
    kestrel::Engine::Reset();
    HotFixWindow::OnDestroy();
}

}  // namespace

BENCHMARK(BM_PlainCurl_2000x8KiB)->Name("PlainCurl/2000x8KiB")->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HotFixWork_2000x8KiB)->Name("HotFixWork/2000x8KiB")->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SaveOnly_2000x8KiB)->Name("SaveOnly/2000x8KiB")->ArgName("with_list")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HotFixWork_Capped60fps)->Name("HotFixWork/60x8KiB_60fps")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HotFixWork_256MiB)->Name("HotFixWork/256MiB")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    ::setenv("ARDENVALE_SOURCE_DIR", ARDENVALE_SOURCE_DIR, 0);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_plainSeconds > 0 && g_clientSeconds > 0) {
        std::printf("\n2000 files of 8 KiB: plain libcurl loop %.3f s, HotFixWork %.3f s, ratio client/plain %.2f\n",
                    g_plainSeconds, g_clientSeconds, g_clientSeconds / g_plainSeconds);
        std::printf("  HotFixWork's time runs until it completes: every file written, the game may start; the last\n"
                    "  flush to the disk goes on behind the game and lands %.3f s after the start (ratio %.2f)\n",
                    g_clientDurableSeconds, g_clientDurableSeconds / g_plainSeconds);
        std::printf("  frames per file %.2f with frames back to back\n", g_clientFramesPerFile);
    }
    if (g_saveSeconds[1] > 0)
        std::printf("  the update's writes alone: %.3f s (the files without the version file: %.3f s)\n",
                    g_saveSeconds[1], g_saveSeconds[0]);
    if (g_cappedFramesPerFile > 0)
        std::printf("  at 60 frames a second: %.2f frames per file, so 2000 files take at least %.1f s\n",
                    g_cappedFramesPerFile, g_cappedFramesPerFile * kSmallCount / 60.0);
    if (!g_peaksAboveStartMiB.empty()) {
        std::vector<double> peaks = g_peaksAboveStartMiB;
        std::sort(peaks.begin(), peaks.end());
        std::printf("256 MiB file: peak resident size above the one at the start of the download: median %.1f MiB, "
                    "min %.1f, max %.1f over %zu runs (%s); goal below %.0f MiB: %s\n",
                    peaks[peaks.size() / 2], peaks.front(), peaks.back(), peaks.size(),
                    g_peakReset ? "peak reset before each" : "peak not resettable", kPeakGoalMiB,
                    peaks.back() < kPeakGoalMiB ? "met" : "NOT met");
        std::printf("  highest peak resident size of the process: %.1f MiB\n", g_peakMiB);
    }
    curl_global_cleanup();
    return 0;
}
