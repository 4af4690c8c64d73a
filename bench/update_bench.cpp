// The foreground download against plain libcurl downloads of the same files from the same nginx, in
// the same run, each writing and syncing its files as the update does.
//
//   client/<set>          HotFixWork in a loop of 60 frames a second (each frame sleeps to the next
//                         1/60 s tick), until every file and the last version file are on the disk
//   one_connection/<set>  one reused easy handle fetching the files one after another
//   parallel/<set>        a curl multi handle keeping as many transfers running as the client has
//                         connections to one host (WebRequest::connectionsPerHost), like curl -Z
//
// Sets: 2000 files of 8 KiB; a mixed set of 3000 files from 1 KiB to 4 MiB (deterministic sizes,
// about 330 MB); one file of 256 MiB. The client also reports its peak resident memory above the
// resident size at the start of each download (goal for the 256 MiB file: below 64 MiB).
//
// Like for like: every download checks each body's MD5 while it arrives, writes each file to a
// temporary file and renames it into place (a file larger than HotFixWork::StreamBytes goes to its
// temporary file as it arrives), leaves the flush of the files to one File::SyncFiles before each
// write of the version file, and writes the growing version file atomically at most once a second
// and once at the end. Times run from the start until the last write is done; the client's time
// until its completion (the game may start, the last flush goes on behind it) is the counter done_s.
// Each benchmark runs 5 repetitions; the summary prints medians with the lowest and highest run.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/AssetDataPath.h"
#include "common/ServerConfig.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/io/Digest.h"
#include "engine/io/File.h"
#include "engine/net/WebRequest.h"
#include "platform/SDKBase.h"
#include "platform/SDKManager.h"
#include "support/Interleave.h"
#include "support/NginxServer.h"
#include "support/RunSummary.h"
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
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRepetitions = 5;
constexpr int kSmallCount = 2000;
constexpr size_t kSmallSize = 8 * 1024;
constexpr int kMixedCount = 3000;
constexpr int64_t kLargeSize = 256LL * 1024 * 1024;
constexpr double kPeakGoalMiB = 64.0;
constexpr double kListInterval = 1.0;  // HotFixWork::ListInterval's default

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

/// The published sets, generated once; nginx serves them for the whole run.
struct Published {
    TempDir root;
    std::map<std::string, std::vector<HotFixFile>> sets;
    std::map<std::string, int64_t> bytes;
    std::unique_ptr<NginxServer> nginx;

    Published() {
        std::mt19937_64 rng(42);
        auto& small = sets["2000x8KiB"];
        for (int i = 0; i < kSmallCount; ++i)
            small.push_back(Publish("s", i, kSmallSize, rng));
        // Mostly small files, one in ten between 64 KiB and 4 MiB, spread evenly on a log scale.
        auto& mixed = sets["mixed"];
        std::mt19937_64 sizes(7);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int i = 0; i < kMixedCount; ++i) {
            const bool large = i % 10 == 3;
            const double low = large ? 64.0 * 1024 : 1024.0, high = large ? 4.0 * 1024 * 1024 : 64.0 * 1024;
            const size_t size =
                static_cast<size_t>(std::exp(std::log(low) + unit(sizes) * std::log(high / low)));
            mixed.push_back(Publish("m", i, size, rng));
        }
        sets["256MiB"].push_back(PublishLarge(rng));
        for (const auto& [name, files] : sets)
            for (const HotFixFile& f : files)
                bytes[name] += f.Size;
        nginx = std::make_unique<NginxServer>(root.path());
        ServerConfig::Resource = nginx->Url("/res");
    }

    HotFixFile Publish(const char* prefix, int i, size_t size, std::mt19937_64& rng) {
        std::string content(size, '\0');
        for (size_t j = 0; j < content.size(); j += 8) {
            const uint64_t v = rng();
            std::memcpy(&content[j], &v, std::min<size_t>(8, content.size() - j));
        }
        char name[24];
        std::snprintf(name, sizeof name, "%s%05d", prefix, 10000 + i);
        HotFixFile f{name, Md5Hex(content.data(), content.size()), static_cast<int64_t>(content.size()),
                     false};
        root.Write("res/" + f.Name + "_" + f.MD5, content);
        return f;
    }

    /// Streams the large file to disk in 1 MiB pieces, so generating it leaves no peak behind.
    HotFixFile PublishLarge(std::mt19937_64& rng) {
        std::vector<uint8_t> chunk(1024 * 1024);
        kestrel::Md5Stream md5;
        const fs::path temp = root.path() / "res" / "large.part";
        {
            std::ofstream out(temp, std::ios::binary);
            for (int64_t written = 0; written < kLargeSize; written += static_cast<int64_t>(chunk.size())) {
                for (size_t j = 0; j < chunk.size(); j += 8) {
                    const uint64_t v = rng();
                    std::memcpy(&chunk[j], &v, 8);
                }
                md5.Update(chunk.data(), chunk.size());
                out.write(reinterpret_cast<const char*>(chunk.data()),
                          static_cast<std::streamsize>(chunk.size()));
            }
            if (!out) throw std::runtime_error("cannot write the large file");
        }
        HotFixFile f{"big00001", md5.Hex(), kLargeSize, false};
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

void TearDownEngine() {
    kestrel::Engine::Reset();
    HotFixWindow::OnDestroy();
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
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

/// Checks that the device holds the last file of the set whole.
bool LastFileWhole(const TempDir& device, const HotFixFile& last) {
    std::ifstream in(device.path() / last.Name, std::ios::binary);
    kestrel::Md5Stream md5;
    std::vector<char> buffer(1 << 20);
    int64_t total = 0;
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        md5.Update(buffer.data(), static_cast<size_t>(in.gcount()));
        total += in.gcount();
    }
    return total == last.Size && md5.Hex() == last.MD5;
}

/// Device directories of the small set stay until the end: removing 2000 files just before the next
/// run would make that run's file creations pay for the removal (ext4 skips inodes freed moments
/// ago). The larger sets' directories go after each run, outside the timing.
std::vector<std::unique_ptr<TempDir>> g_keptDevices;

void Done(std::unique_ptr<TempDir> device, const std::string& set) {
    if (set == "2000x8KiB") g_keptDevices.push_back(std::move(device));
}

// ---- the client ----

void Client(benchmark::State& state, const std::string& set) {
    Published& pub = Files();
    const std::vector<HotFixFile>& files = pub.sets.at(set);
    SetUpEngine();
    for (auto _ : state) {
        auto device = std::make_unique<TempDir>();
        kestrel::Application::persistentDataPath = device->str();
        const bool peakReset = ResetPeak();
        const int64_t before = peakReset ? StatusBytes("VmRSS") : StatusBytes("VmHWM");
        bool done = false;
        long frames = 0;
        const auto start = Clock::now();
        auto work = HotFixWork::Create(HotFixFormat::VersionFileName(), std::make_shared<std::string>("1\n"),
                                       files, [&done] { done = true; });
        const auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
        auto nextFrame = start;
        std::string error;
        while (!done) {
            nextFrame += period;
            std::this_thread::sleep_until(nextFrame);
            if (g_sdk->quits > 0 || Clock::now() - start > std::chrono::seconds(300)) {
                error = g_sdk->quits > 0 ? "the update asked to quit (a failed request or write)"
                                         : "the update did not complete in 300 s";
                break;
            }
            kestrel::Engine::Get().Step(1.0 / 60.0);
            ++frames;
        }
        const double doneSeconds = Seconds(start);
        work->FinishWrites();  // the game would go on meanwhile; the last flush lands here
        const double seconds = Seconds(start);
        const int64_t after = StatusBytes("VmHWM");
        const int64_t window = work->requestWindow();
        work.reset();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        if (!LastFileWhole(*device, files.back())) {
            state.SkipWithError("the last file on the device is wrong");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["done_s"] = doneSeconds;
        state.counters["frames"] = static_cast<double>(frames);
        state.counters["window_MiB"] = static_cast<double>(window) / (1024.0 * 1024.0);
        state.counters["peak_above_start_MiB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
        state.counters["peak_reset"] = peakReset ? 1 : 0;
        Done(std::move(device), set);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pub.bytes.at(set));
    TearDownEngine();
}

// ---- the baselines ----

/// Saves files as the update does: temporary file and rename, the flush left to one SyncFiles of
/// the batch before each write of the version file, which is written at most once a second.
class BaselineSaver {
public:
    explicit BaselineSaver(const TempDir& device)
        : dir_(device.str()), listPath_(dir_ + "/" + HotFixFormat::VersionFileName()), last_(Clock::now()) {}

    /// `streamed`: the body is whole in that temporary file beside its place.
    void Save(const HotFixFile& f, const std::vector<uint8_t>& bytes, const std::string& streamed) {
        const std::string path = dir_ + "/" + f.Name;
        if (streamed.empty())
            kestrel::File::WriteAllBytesAtomic(path, bytes, kestrel::FileSync::Deferred);
        else
            kestrel::File::Move(streamed, path);
        unflushed_.push_back(path);
        list_.append(HotFixFormat::RowLine(f, false));
        if (Seconds(last_) >= kListInterval) WriteList();
    }
    void Finish() { WriteList(); }
    std::string TempFor(const HotFixFile& f) const { return dir_ + "/." + f.Name + ".part"; }

private:
    void WriteList() {
        kestrel::File::SyncFiles(unflushed_);
        unflushed_.clear();
        kestrel::File::WriteAllTextAtomic(listPath_, list_, kestrel::FileSync::Deferred);
        last_ = Clock::now();
    }
    std::string dir_, listPath_;
    std::string list_ = "1\n";
    std::vector<std::string> unflushed_;
    Clock::time_point last_;
};

/// One body on its way: in memory, or into its temporary file; its MD5 computed as it arrives.
struct Body {
    std::vector<uint8_t> bytes;
    int fd = -1;
    bool failed = false;
    kestrel::Md5Stream md5;

    void Begin(const HotFixFile& f, const std::string& temp) {
        bytes.clear();
        failed = false;
        md5.Restart();
        if (f.Size > HotFixWork::StreamBytes) {
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            failed = fd < 0;
        } else {
            bytes.reserve(static_cast<size_t>(f.Size));
        }
    }
    /// Closes the temporary file; true when the body is whole and matches `f`.
    bool End(const HotFixFile& f) {
        if (fd >= 0 && ::close(fd) != 0) failed = true;
        fd = -1;
        return !failed && md5.Hex() == f.MD5;
    }
    static size_t OnData(char* ptr, size_t size, size_t count, void* user) {
        auto* self = static_cast<Body*>(user);
        const size_t n = size * count;
        self->md5.Update(ptr, n);
        if (self->fd < 0) {
            self->bytes.insert(self->bytes.end(), reinterpret_cast<uint8_t*>(ptr),
                               reinterpret_cast<uint8_t*>(ptr) + n);
            return n;
        }
        const char* p = ptr;
        size_t left = n;
        while (left > 0) {
            const ssize_t w = ::write(self->fd, p, left);
            if (w <= 0) return 0;
            p += w;
            left -= static_cast<size_t>(w);
        }
        return n;
    }
};

CURL* NewEasy(Body& body) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Body::OnData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &body);
    return easy;
}

void OneConnection(benchmark::State& state, const std::string& set) {
    Published& pub = Files();
    const std::vector<HotFixFile>& files = pub.sets.at(set);
    const std::string base = pub.nginx->Url("/res/");
    Body body;
    CURL* easy = NewEasy(body);
    for (auto _ : state) {
        auto device = std::make_unique<TempDir>();
        BaselineSaver saver(*device);
        const auto start = Clock::now();
        std::string error;
        for (const HotFixFile& f : files) {
            const std::string url = base + f.Name + "_" + f.MD5;
            const std::string temp = saver.TempFor(f);
            body.Begin(f, temp);
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            long status = 0;
            const CURLcode rc = curl_easy_perform(easy);
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            if (!body.End(f) || rc != CURLE_OK || status != 200) {
                error = "plain fetch of " + url + " failed";
                break;
            }
            saver.Save(f, body.bytes,
                       body.bytes.empty() && f.Size > HotFixWork::StreamBytes ? temp : std::string());
        }
        if (error.empty()) saver.Finish();
        const double seconds = Seconds(start);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(seconds);
        Done(std::move(device), set);
    }
    curl_easy_cleanup(easy);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pub.bytes.at(set));
}

void Parallel(benchmark::State& state, const std::string& set) {
    Published& pub = Files();
    const std::vector<HotFixFile>& files = pub.sets.at(set);
    const std::string base = pub.nginx->Url("/res/");
    const int connections = kestrel::WebRequest::connectionsPerHost();
    struct Lane {
        Body body;
        CURL* easy = nullptr;
        size_t file = 0;
        std::string url, temp;
    };
    std::vector<std::unique_ptr<Lane>> lanes;
    for (int i = 0; i < connections; ++i) {
        lanes.push_back(std::make_unique<Lane>());
        lanes.back()->easy = NewEasy(lanes.back()->body);
        curl_easy_setopt(lanes.back()->easy, CURLOPT_PRIVATE, lanes.back().get());
    }
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(connections));
    for (auto _ : state) {
        auto device = std::make_unique<TempDir>();
        BaselineSaver saver(*device);
        const auto start = Clock::now();
        size_t next = 0, finished = 0;
        std::string error;
        auto begin = [&](Lane& lane) {
            const HotFixFile& f = files[next];
            lane.file = next++;
            lane.url = base + f.Name + "_" + f.MD5;
            lane.temp = saver.TempFor(f);
            lane.body.Begin(f, lane.temp);
            curl_easy_setopt(lane.easy, CURLOPT_URL, lane.url.c_str());
            curl_multi_add_handle(multi, lane.easy);
        };
        for (auto& lane : lanes)
            if (next < files.size()) begin(*lane);
        while (finished < files.size() && error.empty()) {
            int still = 0;
            curl_multi_perform(multi, &still);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                const CURLcode rc = msg->data.result;
                CURL* easy = msg->easy_handle;
                Lane* lane = nullptr;
                curl_easy_getinfo(easy, CURLINFO_PRIVATE, &lane);
                long status = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                curl_multi_remove_handle(multi, easy);
                const HotFixFile& f = files[lane->file];
                if (!lane->body.End(f) || rc != CURLE_OK || status != 200) {
                    error = "plain fetch of " + lane->url + " failed";
                    break;
                }
                saver.Save(f, lane->body.bytes,
                           f.Size > HotFixWork::StreamBytes ? lane->temp : std::string());
                ++finished;
                if (next < files.size()) begin(*lane);
            }
            if (finished < files.size() && error.empty()) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        if (error.empty()) saver.Finish();
        const double seconds = Seconds(start);
        if (!error.empty()) {
            for (auto& lane : lanes)
                curl_multi_remove_handle(multi, lane->easy);
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(seconds);
        Done(std::move(device), set);
    }
    for (auto& lane : lanes)
        curl_easy_cleanup(lane->easy);
    curl_multi_cleanup(multi);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pub.bytes.at(set));
}

const char* const kSets[] = {"2000x8KiB", "mixed", "256MiB"};

}  // namespace

int main(int argc, char** argv) {
    ::setenv("ARDENVALE_SOURCE_DIR", ARDENVALE_SOURCE_DIR, 0);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    kestrel::Debug::SetConsole(false);
    for (const char* set : kSets) {
        const std::string s = set;
        benchmark::RegisterBenchmark(("one_connection/" + s).c_str(),
                                     [s](benchmark::State& st) { OneConnection(st, s); })
            ->Iterations(1)
            ->Repetitions(kRepetitions)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("parallel/" + s).c_str(),
                                     [s](benchmark::State& st) { Parallel(st, s); })
            ->Iterations(1)
            ->Repetitions(kRepetitions)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("client/" + s).c_str(), [s](benchmark::State& st) { Client(st, s); })
            ->Iterations(1)
            ->Repetitions(kRepetitions)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    bench_support::InterleavedArgs args(argc, argv);
    benchmark::Initialize(args.argc(), args.argv());
    if (benchmark::ReportUnrecognizedArguments(*args.argc(), args.argv())) return 1;
    Files();  // published before the first timing
    bench_support::RunSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);

    std::printf("\nSeconds until every file and the version file are written (median, lowest–highest run)\n");
    std::printf("%-10s %-26s %-26s %-26s %-26s\n", "set", "client (60 frames/s)", "client done (game starts)",
                "one connection (a)", "parallel, same conns (b)");
    for (const char* set : kSets) {
        const std::string s = set;
        const auto client = summary.Time("client/" + s), one = summary.Time("one_connection/" + s),
                   par = summary.Time("parallel/" + s), done = summary.Counter("client/" + s, "done_s");
        if (client.empty()) continue;
        auto secs = [](const bench_support::Spread& t, double scale) {
            bench_support::Spread x = t;
            x.median *= scale;
            x.low *= scale;
            x.high *= scale;
            return x.empty() ? std::string("-") : x.Text("%.3f");
        };
        std::printf("%-10s %-26s %-26s %-26s %-26s\n", set, secs(client, 1e-3).c_str(), secs(done, 1).c_str(),
                    secs(one, 1e-3).c_str(), secs(par, 1e-3).c_str());
        const auto ra = summary.TimeRatio("client/" + s, "one_connection/" + s);
        const auto rb = summary.TimeRatio("client/" + s, "parallel/" + s);
        std::printf(
            "%-10s client/(a) %s, client/(b) %s; MB/s: client %.0f, (a) %.0f, (b) %.0f; window at the end %s "
            "MiB\n",
            "", ra.Text("%.2f").c_str(), rb.Text("%.2f").c_str(),
            Files().bytes.at(s) / 1e6 / (client.median * 1e-3),
            one.empty() ? 0.0 : Files().bytes.at(s) / 1e6 / (one.median * 1e-3),
            par.empty() ? 0.0 : Files().bytes.at(s) / 1e6 / (par.median * 1e-3),
            summary.Counter("client/" + s, "window_MiB").Text("%.1f").c_str());
    }
    std::printf("(b) keeps %d transfers running, as many as the client's connections to one host\n",
                kestrel::WebRequest::connectionsPerHost());
    for (const char* set : {"2000x8KiB", "mixed"}) {
        const auto p = summary.Counter(std::string("client/") + set, "peak_above_start_MiB");
        if (!p.empty())
            std::printf("%s: the client's peak resident size above the start: %s MiB\n", set,
                        p.Text("%.1f").c_str());
    }
    const auto peak = summary.Counter("client/256MiB", "peak_above_start_MiB");
    if (!peak.empty()) {
        const bool reset = summary.Counter("client/256MiB", "peak_reset").low > 0;
        std::printf(
            "256 MiB file: the client's peak resident size above the one at the start of the download: %s "
            "MiB "
            "(%s); goal below %.0f MiB: %s\n",
            peak.Text("%.1f").c_str(), reset ? "peak reset before each run" : "peak not resettable",
            kPeakGoalMiB, peak.high < kPeakGoalMiB ? "met" : "NOT met");
    }
    benchmark::Shutdown();
    g_keptDevices.clear();
    curl_global_cleanup();
    return 0;
}
