// The update survives being killed at any moment: a child process runs the update of 50 files from nginx
// and is killed with SIGKILL after a different delay each round. After every kill the
// device's version file still parses and names only files that are on the device whole; every next
// start resumes without ever calling the local resources damaged, and a last, uninterrupted start
// leaves the server's list byte for byte with every file correct.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/NginxServer.h"
#include "support/TempDir.h"
#include "update/HotFixVersion.h"

extern char** environ;

using namespace ardenvale;
using testing_support::NginxServer;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr int kPackagedVersion = 1001013;
constexpr int kServerVersion = 1001014;
// Requests the child keeps in flight: more than one, so kills also land while later files are on the
// wire or arrived before their turn; few, so the 50 files span enough frames to kill inside them.
constexpr int kRequestsInFlight = 2;

std::string Md5(const std::string& s) {
    return HotFixFormat::Md5Hex(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/// How a child run ended.
struct Outcome {
    bool killed = false;  // by our SIGKILL
    int exitCode = -1;    // when it exited by itself
    std::string log;      // its stderr
};

class HotFixCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        versionFile = HotFixFormat::VersionFileName();
        // The package as shipped: an older full list with one file the server no longer lists.
        HotFixVersion packaged;
        packaged.ResVersion = kPackagedVersion;
        packaged.IsResFull = true;
        packaged.ResFileByName.Add({"aa01", Md5("packaged text"), 13, false});
        package.Write(versionFile, HotFixFormat::Write(packaged, HotFixListStyle::Server));
        package.Write("aa01", "packaged text");

        // 50 files of 2-6 KiB with distinct contents, published as "<name>_<md5>".
        HotFixVersion server;
        server.ResVersion = kServerVersion;
        server.IsResFull = true;
        for (int i = 0; i < 50; ++i) {
            const std::string name = "f" + std::to_string(100 + i);
            std::string content;
            for (int k = 0; content.size() < 2048u + static_cast<size_t>(i % 5) * 1024u; ++k)
                content += name + ":" + std::to_string(k * 7919 + i) + "\n";
            server.ResFileByName.Add({name, Md5(content), static_cast<int64_t>(content.size()), i % 7 == 0});
            files[name] = content;
            published.Write("res/" + name + "_" + Md5(content), content);
        }
        serverList = HotFixFormat::Write(server, HotFixListStyle::Server);
        serverVersion = server;
        published.Write("res/" + versionFile + "_" + std::to_string(kServerVersion), serverList);
    }

    /// When a run is killed: once the device holds `newFiles` more downloaded files than when the run
    /// began (0: at once), and `after` later. Counting files makes the kills land inside the download
    /// however long the child takes to start (a sanitizer build starts several times slower).
    struct KillPlan {
        int newFiles = 0;
        std::chrono::microseconds after{0};
    };

    /// Downloaded files on the device (the version file and temporaries not counted).
    int DeviceFiles() {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(device.path(), ec)) {
            const std::string name = e.path().filename().string();
            if (name != versionFile && name[0] != '.') ++n;
        }
        return n;
    }

    /// Starts the child; with a plan, kills it with SIGKILL at the planned moment (unless it ended
    /// before). A run that neither ends nor is killed within 30 s is killed and reported as exit
    /// code -1.
    Outcome Run(const std::string& resourceUrl, std::optional<KillPlan> plan, bool recover = false) {
        const std::string logPath = (logs.path() / ("run" + std::to_string(runs++) + ".log")).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string version = std::to_string(kServerVersion);
        std::vector<std::string> args = {
            HOTFIX_UPDATE_CHILD, package.str(), device.str(),
            resourceUrl,         version,       std::to_string(kRequestsInFlight)};
        if (recover) args.push_back("recover");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        Outcome out;
        if (rc != 0) {
            ADD_FAILURE() << "posix_spawn: " << rc;
            return out;
        }

        const auto start = std::chrono::steady_clock::now();
        const auto limit = start + std::chrono::seconds(30);
        const int filesAtStart = DeviceFiles();
        std::optional<std::chrono::steady_clock::time_point> killAt;
        if (plan && plan->newFiles == 0) killAt = start + plan->after;
        int status = 0;
        for (;;) {
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) break;
            const auto now = std::chrono::steady_clock::now();
            if (plan && !killAt && DeviceFiles() >= filesAtStart + plan->newFiles) killAt = now + plan->after;
            if ((killAt && now >= *killAt) || now >= limit) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                out.killed = plan.has_value() && now < limit;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (WIFEXITED(status)) out.exitCode = WEXITSTATUS(status);
        out.log = ReadFile(logPath);
        return out;
    }

    /// The device's state is consistent: the version file, when present, parses, is the server's list
    /// or an interim list of it, and every row it names is on the device with that content. Returns
    /// the number of rows named (-1 without a version file); `named` receives their names.
    int CheckDevice(std::set<std::string>* named = nullptr) {
        const fs::path listPath = device.path() / versionFile;
        if (!fs::exists(listPath)) return -1;
        HotFixVersion v;
        try {
            v = HotFixFormat::ReadHotFixVersion(ReadFile(listPath));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the device's version file does not parse: " << e.what();
            return -1;
        }
        EXPECT_EQ(v.ResVersion, kServerVersion);
        for (const HotFixFile& row : v.ResFileByName) {
            const HotFixFile* s = serverVersion.ResFileByName.Find(row.Name);
            if (!s) {
                ADD_FAILURE() << "the device lists " << row.Name << ", which the server does not";
                continue;
            }
            EXPECT_EQ(row.MD5, s->MD5) << row.Name;
            EXPECT_EQ(row.Size, s->Size) << row.Name;
            const fs::path file = device.path() / row.Name;
            if (!fs::exists(file)) {
                ADD_FAILURE() << "the device lists " << row.Name << " but does not hold it";
                continue;
            }
            EXPECT_EQ(Md5(ReadFile(file)), row.MD5) << row.Name << " is not whole";
            if (named) named->insert(row.Name);
        }
        return static_cast<int>(v.ResFileByName.size());
    }

    TempDir published;  // the resource server's directory
    TempDir device;     // the device's writable data directory
    TempDir package;    // the packaged assets
    TempDir logs;       // the children's stderr
    int runs = 0;
    std::string versionFile;
    std::string serverList;
    HotFixVersion serverVersion;
    std::map<std::string, std::string> files;
};

TEST_F(HotFixCrashTest, KilledAtAnyMomentTheNextStartResumesAndEndsWithTheServerList) {
    // No rate limit: nginx's limit_rate lets each response send a second's worth at once, so it does
    // not slow files of a few KiB. The child's 60 frames per second pace the update instead (it saves
    // up to two files a frame), so the 50 files take about half a second.
    NginxServer nginx(published.path());
    const std::string url = nginx.Url("/res");

    // Kills spread over the update: during the start and the list fetch, then mid-download a few
    // files into each run, at moments that fall between, inside and after file and list saves. Each
    // round resumes where the last one was killed, so the kills move through the whole update.
    using us = std::chrono::microseconds;
    const std::vector<KillPlan> kills = {{0, us(3000)}, {0, us(15000)}, {1, us(0)},    {1, us(700)},
                                         {2, us(0)},    {1, us(3000)},  {2, us(1500)}, {3, us(0)},
                                         {1, us(9000)}, {2, us(400)},   {3, us(2500)}, {1, us(200)},
                                         {2, us(6000)}, {3, us(900)},   {1, us(1200)}, {2, us(20000)}};
    std::set<int> partialStates;  // row counts seen after kills, strictly between 0 and 50
    int finishedEarly = 0;
    std::set<std::string> kept;  // files the device lists (so holds) before the next start
    size_t logSeen = 0;          // access-log lines of the starts checked so far
    // A start never asks again for a file the device listed before it: finished files are kept.
    auto checkRequests = [&] {
        std::istringstream access(nginx.AccessLog());
        std::string line;
        for (size_t n = 0; std::getline(access, line); ++n) {
            if (n < logSeen) continue;
            logSeen = n + 1;
            std::istringstream fields(line);
            std::string method, uri;
            fields >> method >> uri;
            const std::string name = fs::path(uri).filename().string();
            const std::string file = name.substr(0, name.rfind('_'));
            EXPECT_EQ(kept.count(file), 0u) << "asked again for " << file << ", which the device held";
        }
    };
    for (const KillPlan& plan : kills) {
        SCOPED_TRACE("kill " + std::to_string(plan.after.count()) + " us after " +
                     std::to_string(plan.newFiles) + " new files");
        Outcome o = Run(url, plan);
        if (!o.killed) {
            // It finished before the kill: that must be a clean hand-over too.
            EXPECT_EQ(o.exitCode, 0) << o.log;
            ++finishedEarly;
        }
        EXPECT_NE(o.exitCode, 3) << o.log;
        checkRequests();
        kept.clear();
        const int rows = CheckDevice(&kept);
        if (rows > 0 && rows < 50) partialStates.insert(rows);
        if (HasFailure()) break;
    }

    Outcome last = Run(url, std::nullopt);
    EXPECT_FALSE(last.killed);
    EXPECT_EQ(last.exitCode, 0) << last.log;
    checkRequests();
    EXPECT_EQ(ReadFile(device.path() / versionFile), serverList);
    for (const auto& [name, content] : files)
        EXPECT_EQ(ReadFile(device.path() / name), content) << name;
    // Writes cut off by a kill leave temporary files behind; the next start clears them.
    for (const auto& entry : std::filesystem::directory_iterator(device.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();

    // The kills landed inside the download at several different points, not all before or after it
    // (usually about ten; fewer on a loaded machine, where each start takes longer).
    EXPECT_GE(partialStates.size(), 3u) << "finished early: " << finishedEarly;
}

/// The file names of the requests an nginx access log holds from line `from` on.
std::vector<std::string> RequestedFiles(const std::string& accessLog, size_t from = 0) {
    std::vector<std::string> out;
    std::istringstream access(accessLog);
    std::string line;
    for (size_t n = 0; std::getline(access, line); ++n) {
        if (n < from) continue;
        std::istringstream fields(line);
        std::string method, uri;
        fields >> method >> uri;
        const std::string name = fs::path(uri).filename().string();
        out.push_back(name.substr(0, name.rfind('_')));
    }
    return out;
}

// A damaged device list is set aside, and the start plans from the packaged list: downloads that are
// still the server's files are kept, a cut or changed one is fetched again, and the start ends with
// the server's list. The next start finds everything current.
TEST_F(HotFixCrashTest, ADamagedDeviceListIsSetAsideAndTheStartEndsWithTheServerList) {
    NginxServer nginx(published.path());
    const std::string url = nginx.Url("/res");
    struct Case {
        const char* what;
        std::string deviceList;
    };
    const Case cases[] = {
        {"cut inside a row", "1001014,False\nf100," + Md5(files["f100"]).substr(0, 10)},
        {"a row that does not parse", "1001014,True\nx,y,z\n"},
        {"not a list at all", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
    };
    const std::set<std::string> whole = {"f100", "f101", "f102", "f103"};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fs::remove_all(device.path());
        fs::create_directories(device.path());
        for (const std::string& name : whole)
            device.Write(name, files[name]);
        device.Write("f104", files["f104"].substr(0, 1000));               // cut
        device.Write("f105", std::string(files["f105"].size(), 'x'));      // same size, other bytes
        device.Write("aa01", "an old download that shadows the package");  // not on the server
        device.Write(versionFile, k.deviceList);
        const size_t logStart = RequestedFiles(nginx.AccessLog()).size();

        Outcome o = Run(url, std::nullopt, /*recover=*/true);
        EXPECT_EQ(o.exitCode, 0) << o.log;
        EXPECT_NE(o.log.find("device file list is damaged"), std::string::npos) << o.log;
        EXPECT_EQ(ReadFile(device.path() / (versionFile + ".damaged")), k.deviceList);
        EXPECT_EQ(ReadFile(device.path() / versionFile), serverList);
        for (const auto& [name, content] : files)
            EXPECT_EQ(ReadFile(device.path() / name), content) << name;
        EXPECT_FALSE(fs::exists(device.path() / "aa01"));
        const std::vector<std::string> asked = RequestedFiles(nginx.AccessLog(), logStart);
        EXPECT_EQ(asked.size(), 1u + files.size() - whole.size());  // the list and every other file
        for (const std::string& name : asked)
            EXPECT_EQ(whole.count(name), 0u) << "fetched again although whole: " << name;

        const size_t secondStart = RequestedFiles(nginx.AccessLog()).size();
        Outcome next = Run(url, std::nullopt);
        EXPECT_EQ(next.exitCode, 0) << next.log;
        EXPECT_EQ(RequestedFiles(nginx.AccessLog(), secondStart).size(), 0u);
    }
}

// A start whose packaged list is missing or malformed ends at the damaged-resources prompt (text 7),
// with or without a device list.
TEST_F(HotFixCrashTest, AMissingOrMalformedPackagedListEndsAtThePrompt) {
    for (bool deviceList : {false, true}) {
        for (const char* packaged : {"", "1001013,True\naa01,x\n"}) {
            SCOPED_TRACE(std::string(deviceList ? "device list, " : "") +
                         (*packaged ? "malformed" : "missing"));
            if (deviceList) device.Write(versionFile, "1001013,False\n");
            if (*packaged)
                package.Write(versionFile, packaged);
            else
                fs::remove(package.path() / versionFile);
            Outcome o = Run("http://127.0.0.1:9/res", std::nullopt, /*recover=*/true);
            EXPECT_EQ(o.exitCode, 3) << o.log;
            EXPECT_NE(o.log.find("damaged-local-resources prompt"), std::string::npos) << o.log;
        }
    }
}

}  // namespace
