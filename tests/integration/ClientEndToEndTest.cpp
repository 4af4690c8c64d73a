// The whole client against the development servers, as separate processes: the sample content is
// packed (version 1 packaged, version 2 on the resource server), ardenvale-devserver serves the
// configuration over HTTPS, the resource files and the sample game, and ardenvale-client runs from
// an empty data directory. Everything is judged from the client's log, the server's request log and
// the files on disk.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/LocalHttpServer.h"  // httplib with TLS, as the packaged library was built
#include "support/TempDir.h"
#include "update/HotFixVersion.h"

namespace {

namespace fs = std::filesystem;
using ardenvale::HotFixFormat;
using ardenvale::HotFixVersion;
using testing::HasSubstr;
using testing_support::SourceDir;

std::string Bin(const std::string& name) {
    return (fs::path(ARDENVALE_BIN_DIR) / name).string();
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

using Clock = std::chrono::steady_clock;

/// A child process with stdout and stderr in one file; killed and reaped when the object goes.
class Process {
public:
    Process(const std::vector<std::string>& args, const fs::path& output) {
        pid_ = ::fork();
        if (pid_ == 0) {
            int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Process() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void Signal(int sig) { ::kill(pid_, sig); }
    /// The exit code, 128 + the signal that ended it, or -1 when it still runs after `seconds`.
    int Wait(double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (!exited_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (Clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return code_;
    }
    bool Running() { return Wait(0) == -1; }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = -1;
};

/// The first line of `path` that `match` accepts, waiting (up to `seconds`) while `process` runs.
template <class Match>
std::string WaitForLineWhere(const fs::path& path, Match match, double seconds, Process* process = nullptr) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        for (const std::string& line : Lines(path))
            if (match(line)) return line;
        if (Clock::now() > deadline || (process && !process->Running())) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

/// The first line of `path` containing `text`, waiting (up to `seconds`) while `process` runs.
std::string WaitForLine(const fs::path& path, const std::string& text, double seconds,
                        Process* process = nullptr) {
    return WaitForLineWhere(
        path, [&](const std::string& line) { return line.find(text) != std::string::npos; }, seconds,
        process);
}

class ClientEndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string pack = (SourceDir() / "content/pack-sample.sh").string() + " " + ARDENVALE_BIN_DIR +
                                 " " + (dir.path() / "sample").string() + " > " +
                                 (dir.path() / "pack.log").string() + " 2>&1";
        ASSERT_EQ(std::system(pack.c_str()), 0) << ReadFile(dir.path() / "pack.log");
        versionFile = HotFixFormat::VersionFileName();
        server = Read(dir.path() / "sample/server/res" / (versionFile + "_2"));
        packaged = Read(dir.path() / "sample/streaming-assets" / versionFile);
    }

    static HotFixVersion Read(const fs::path& list) {
        return HotFixFormat::ReadHotFixVersion(ReadFile(list));
    }

    void StartServers(int resourceDelayMs = 0) {
        std::vector<std::string> args = {Bin("ardenvale-devserver"),
                                         "--run-dir",
                                         (dir.path() / "dev").string(),
                                         "--resources",
                                         (dir.path() / "sample/server/res").string(),
                                         "--client-settings",
                                         (SourceDir() / "content/settings/development.json").string(),
                                         "--push-seconds",
                                         "0.3"};
        if (resourceDelayMs > 0) {
            args.push_back("--resource-delay-ms");
            args.push_back(std::to_string(resourceDelayMs));
        }
        servers = std::make_unique<Process>(args, ServerLog());
        ASSERT_NE(WaitForLine(ServerLog(), "ardenvale-devserver: ready", 20, servers.get()), "")
            << ReadFile(ServerLog());
    }
    fs::path ServerLog() const { return dir.path() / "devserver.log"; }
    fs::path ClientLog(int run) const { return dir.path() / ("client-" + std::to_string(run) + ".log"); }
    fs::path Data() const { return dir.path() / "data"; }

    std::unique_ptr<Process> Client(int run, double seconds) {
        return std::make_unique<Process>(
            std::vector<std::string>{Bin("ardenvale-client"), "--streaming-assets",
                                     (dir.path() / "sample/streaming-assets").string(), "--resources",
                                     (SourceDir() / "content/resources").string(), "--fonts",
                                     (SourceDir() / "content/fonts/fonts.json").string(), "--settings",
                                     (dir.path() / "dev/client-settings.json").string(), "--persistent",
                                     Data().string(), "--log", ClientLog(run).string(), "--no-render",
                                     "--seconds", std::to_string(seconds)},
            dir.path() / ("client-" + std::to_string(run) + ".out"));
    }

    /// The resource files ("/res/<name>") the server was asked for, in order.
    std::vector<std::string> ResourceRequests() const {
        std::vector<std::string> names;
        for (const std::string& line : Lines(ServerLog())) {
            const std::string prefix = "http: GET /res/";
            if (line.rfind(prefix, 0) == 0)
                names.push_back(line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size()));
        }
        return names;
    }
    /// The server's files that the packaged version lacks: what an update from version 1 must fetch.
    std::set<std::string> Changed() const {
        std::set<std::string> names;
        for (const auto& f : server.ResFileByName) {
            const auto* p = packaged.ResFileByName.Find(f.Name);
            if (!p || p->MD5 != f.MD5) names.insert(f.Name);
        }
        return names;
    }
    /// Every changed file is in the data directory with the server's bytes, and the device list is
    /// the server's list byte for byte.
    void ExpectUpdatedToVersion2() const {
        for (const std::string& name : Changed()) {
            const auto* f = server.ResFileByName.Find(name);
            EXPECT_EQ(ReadFile(Data() / name),
                      ReadFile(dir.path() / "sample/server/res" / (name + "_" + f->MD5)))
                << name;
        }
        EXPECT_EQ(ReadFile(Data() / versionFile),
                  ReadFile(dir.path() / "sample/server/res" / (versionFile + "_2")));
    }
    void ExpectLinesInOrder(int run, const std::vector<std::string>& texts) const {
        const std::vector<std::string> lines = Lines(ClientLog(run));
        size_t at = 0;
        for (const std::string& text : texts) {
            while (at < lines.size() && lines[at].find(text) == std::string::npos)
                ++at;
            ASSERT_LT(at, lines.size()) << "run " << run << ": no line \"" << text << "\" in order\n"
                                        << ReadFile(ClientLog(run));
        }
    }
    size_t ErrorLines(int run) const {
        size_t n = 0;
        for (const std::string& line : Lines(ClientLog(run)))
            if (line.find(" Error: ") != std::string::npos || line.find(" Exception: ") != std::string::npos)
                ++n;
        return n;
    }

    testing_support::TempDir dir;
    std::string versionFile;
    HotFixVersion server, packaged;
    std::unique_ptr<Process> servers;
};

TEST_F(ClientEndToEndTest, FirstStartUpdatesToTheServerVersionAndPlaysTheSecondHasNothingToDownload) {
    ASSERT_EQ(Changed().size(), 4u);  // the code bundle (Local) and three asset bundles
    StartServers();

    auto first = Client(1, 8);
    ASSERT_EQ(first->Wait(60), 0) << ReadFile(dir.path() / "client-1.out");
    ExpectLinesInOrder(1,
                       {"HotFixManager: the update takes over",
                        "HotFixManager: update plan from version 1 to 2: 1 files (12.7KB) before the game, 3 "
                        "files (232.57KB) in the background, 8 kept",
                        "HotFixWork: ", "End HitFix!", "Start HotFixPlayAndDown!",
                        "Sample: scripts started on resource version 2", "Session: connected to 127.0.0.1:",
                        "Session: logged in", "Session: messages exchanged: 3 echoes answered"});
    ExpectLinesInOrder(1, {"Sample: loading bundle sample/panel.prefab (waits for the background download)",
                           "Sample: bundle sample/panel.prefab loaded: main asset SamplePanel, dependencies "
                           "sample/common,sample/icons",
                           "Sample: chat panel shown", "Sample: background download complete: 232.57KB"});
    EXPECT_EQ(ErrorLines(1), 0u) << ReadFile(ClientLog(1));
    ExpectUpdatedToVersion2();
    // The configuration came from the HTTPS endpoint with the packaged ids; then the list and the
    // four changed files, each once.
    EXPECT_THAT(WaitForLine(ServerLog(), "https: GET /login/getLoginParams?", 0),
                testing::AllOf(HasSubstr("plat_id=1001"), HasSubstr("ditch_id=2002"),
                               HasSubstr("host=127.0.0.1:"), testing::EndsWith(" 200")));
    std::vector<std::string> requests = ResourceRequests();
    ASSERT_EQ(requests.size(), 5u) << ReadFile(ServerLog());
    EXPECT_EQ(requests.front(), versionFile + "_2");
    EXPECT_EQ(std::set<std::string>(requests.begin() + 1, requests.end()).size(), 4u);
    // The game server saw the login, the echoes and acknowledged pushes.
    EXPECT_NE(WaitForLine(ServerLog(), "game: connection 0 login sn 1 {\"account\":\"dev-player\"}", 0), "");
    EXPECT_NE(WaitForLine(ServerLog(), "game: connection 0 echo sn 4", 0), "");
    EXPECT_NE(WaitForLine(ServerLog(), "game: connection 0 push acknowledged {\"push\":2}", 0), "");

    auto second = Client(2, 5);
    ASSERT_EQ(second->Wait(60), 0) << ReadFile(dir.path() / "client-2.out");
    ExpectLinesInOrder(2, {"HotFixManager: resources are current at version 2: nothing to download",
                           "Sample: scripts started on resource version 2",
                           "Sample: background download complete: nothing to download",
                           "Session: messages exchanged: 3 echoes answered"});
    EXPECT_EQ(ResourceRequests().size(), 5u) << "the second start fetched resource files";
    EXPECT_EQ(ErrorLines(2), 0u) << ReadFile(ClientLog(2));
    ExpectUpdatedToVersion2();
}

TEST_F(ClientEndToEndTest, ClientKilledDuringTheUpdateResumesOnTheNextStart) {
    StartServers(400);  // each resource file answers after 400 ms: the kill lands between files

    auto first = Client(1, 30);
    // The first background file has arrived (the scripts report more than nothing downloaded).
    const std::string progress = WaitForLineWhere(
        ClientLog(1),
        [](const std::string& line) {
            return line.find("Sample: background download ") != std::string::npos &&
                   line.find("download 0B of") == std::string::npos;
        },
        30, first.get());
    ASSERT_NE(progress, "") << ReadFile(ClientLog(1));
    first->Signal(SIGKILL);
    ASSERT_EQ(first->Wait(10), 128 + SIGKILL);
    EXPECT_EQ(WaitForLine(ClientLog(1), "background download complete", 0), "");

    // The device list is an interim list of version 2 naming exactly the files already there.
    const HotFixVersion interim = Read(Data() / versionFile);
    EXPECT_EQ(interim.ResVersion, 2);
    EXPECT_FALSE(interim.IsResFull);
    size_t downloaded = 0;
    for (const std::string& name : Changed()) {
        if (!interim.ResFileByName.Find(name)) continue;
        ++downloaded;
        const auto* f = server.ResFileByName.Find(name);
        EXPECT_EQ(ReadFile(Data() / name), ReadFile(dir.path() / "sample/server/res" / (name + "_" + f->MD5)))
            << name;
    }
    ASSERT_GE(downloaded, 2u);  // the code bundle before the game and at least one bundle in the background
    ASSERT_LT(downloaded, Changed().size());

    auto second = Client(2, 30);
    ASSERT_NE(WaitForLine(ClientLog(2), "Session: messages exchanged:", 30, second.get()), "")
        << ReadFile(ClientLog(2));
    ASSERT_NE(WaitForLine(ClientLog(2), "Sample: background download complete: ", 30, second.get()), "")
        << ReadFile(ClientLog(2));
    second->Signal(SIGTERM);
    ExpectLinesInOrder(2, {"HotFixManager: update plan from version 2 to 2: 0 files (0B) before the game, " +
                               std::to_string(Changed().size() - downloaded) + " files",
                           "Sample: scripts started on resource version 2", "End HotFixPlayAndDown!"});
    ExpectUpdatedToVersion2();
    // Only the list and the files still missing were fetched again. (The request the killed client
    // had in flight may still be logged late; the second start's requests begin with the list.)
    std::vector<std::string> requests = ResourceRequests();
    const std::string list = versionFile + "_2";
    ASSERT_EQ(std::count(requests.begin(), requests.end(), list), 2) << ReadFile(ServerLog());
    std::vector<std::string> again(std::find(requests.begin() + 1, requests.end(), list), requests.end());
    EXPECT_EQ(again.size(), 1 + Changed().size() - downloaded) << ReadFile(ServerLog());
    for (size_t i = 1; i < again.size(); ++i) {
        const std::string name = again[i].substr(0, again[i].find('_'));
        EXPECT_EQ(interim.ResFileByName.Find(name), nullptr) << name << " was fetched again";
    }
    EXPECT_EQ(ErrorLines(2), 0u) << ReadFile(ClientLog(2));
}

TEST_F(ClientEndToEndTest, DevServerAnswersWithTheQueryKeysOnlyAndOnlyOverTheDevelopmentCa) {
    StartServers();
    const std::string ports = ReadFile(dir.path() / "dev/devserver.json");
    const auto port = [&](const std::string& key) {
        const size_t at = ports.find("\"" + key + "\":");
        return std::stoi(ports.substr(at + key.size() + 3));
    };
    httplib::SSLClient trusting("127.0.0.1", port("https"));
    trusting.set_ca_cert_path((dir.path() / "dev/dev-ca.crt").c_str());
    trusting.enable_server_certificate_verification(true);
    struct Case {
        std::string target;
        int status;
    };
    const Case cases[] = {
        {"/login/getLoginParams?plat_id=1001&ditch_id=2002&host=127.0.0.1", 200},
        {"/login/getLoginParams?plat_id=1001&ditch_id=2002", 400},  // channel 1 names its host
        {"/login/getLoginParams?ditch_id=2002&host=h", 400},
        {"/login/getLoginParams?plat_id=&ditch_id=2002&host=h", 400},
    };
    for (const Case& c : cases) {
        auto res = trusting.Get(c.target.c_str());
        ASSERT_TRUE(res) << c.target << ": " << httplib::to_string(res.error());
        EXPECT_EQ(res->status, c.status) << c.target << ": " << res->body;
        if (c.status == 200) {
            // The flat form the client reads: string values, no spaces, "\/" for "/".
            EXPECT_THAT(res->body, HasSubstr("\"ResVersion\":\"2\""));
            EXPECT_THAT(res->body, HasSubstr("\"Resource\":\"http:\\/\\/127.0.0.1:" +
                                             std::to_string(port("http")) + "\\/res\""));
        }
    }
    // Plain HTTP serves the same endpoint (channels 4 and 5) without the host key.
    httplib::Client plain("127.0.0.1", port("http"));
    auto res = plain.Get("/login/getLoginParams?plat_id=1&ditch_id=2");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // A client that does not trust the development CA does not get through.
    httplib::SSLClient stranger("127.0.0.1", port("https"));
    stranger.set_ca_cert_path((SourceDir() / "README.md").c_str());  // no certificates at all
    stranger.enable_server_certificate_verification(true);
    EXPECT_FALSE(stranger.Get("/login/getLoginParams?plat_id=1&ditch_id=2&host=h"));
    // Nothing outside the published directory is served.
    auto outside = plain.Get("/res/../pack.log");
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->status, 404);
}

TEST_F(ClientEndToEndTest, ATrustedCaFileThatCannotBeReadStopsTheStartWithOneLine) {
    dir.Write("settings/not-pem.txt", "not a certificate");
    const struct {
        std::string file;
        std::string says;
    } cases[] = {
        {"missing.pem", "missing.pem"},
        {"not-pem.txt", "not-pem.txt"},  // relative to the settings file's folder
    };
    for (const auto& c : cases) {
        dir.Write("settings/client.json", R"({"WebRequest": {"TrustedCaFile": ")" + c.file + R"("}})");
        Process client({Bin("ardenvale-client"), "--settings", (dir.path() / "settings/client.json").string(),
                        "--streaming-assets", (dir.path() / "sample/streaming-assets").string(),
                        "--resources", (SourceDir() / "content/resources").string(), "--fonts",
                        (SourceDir() / "content/fonts/fonts.json").string(), "--persistent", Data().string(),
                        "--no-render", "--frames", "1"},
                       dir.path() / "client.out");
        EXPECT_EQ(client.Wait(30), 1) << c.file;
        const std::string out = ReadFile(dir.path() / "client.out");
        EXPECT_THAT(out, HasSubstr("WebRequest.TrustedCaFile")) << out;
        EXPECT_THAT(out, HasSubstr(c.says)) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
}

}  // namespace
