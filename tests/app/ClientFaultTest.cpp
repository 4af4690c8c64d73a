// The real client executable on a data directory it cannot make, and when it crashes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/sdk/CrashReporter.h"
#include "support/TempDir.h"

namespace {

using testing::HasSubstr;
using testing_support::SourceDir;
using testing_support::TempDir;

class ClientFaultTest : public testing::Test {
protected:
    std::string Content(const std::string& sub) const { return (SourceDir() / "content" / sub).string(); }
    std::vector<std::string> Args(const std::string& persistent) const {
        return {ARDENVALE_CLIENT_BIN,
                "--streaming-assets",
                Content("streaming-assets"),
                "--resources",
                Content("resources"),
                "--persistent",
                persistent,
                "--fonts",
                Content("fonts/fonts.json"),
                "--settings",
                Content("settings/development.json")};
    }
    // Starts the client with its output going to `outputFile`.
    pid_t Start(std::vector<std::string> args, const std::string& outputFile) const {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }
    int Wait(pid_t pid) const {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    TempDir dir;
};

TEST_F(ClientFaultTest, ADataDirectoryThatCannotBeMadeGivesTheSystemsReason) {
    dir.Write("blocker", "a file where a directory should be");
    std::string sysPath = "/sys/ardenvale-test-" + std::to_string(getpid());
    // A read-only file system of our own when this process may mount one (root in a container can).
    std::string readOnly = dir.str() + "/ro";
    mkdir(readOnly.c_str(), 0755);
    bool mounted = mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    struct Unmount {
        std::string path;
        ~Unmount() {
            if (!path.empty()) umount2(path.c_str(), MNT_DETACH);
        }
    } unmount{mounted ? readOnly : std::string()};
    struct Case {
        std::string persistent;
        std::string firstMissing;  // what the system is asked to create first
    };
    std::vector<Case> cases = {
        {dir.str() + "/blocker/data", dir.str() + "/blocker/data"},
        {sysPath + "/data", sysPath},
    };
    if (mounted) cases.push_back({readOnly + "/data", readOnly + "/data"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.persistent);
        // The reason the system gives for the same request.
        ASSERT_NE(mkdir(c.firstMissing.c_str(), 0755), 0) << "this path can be created here";
        const int error = errno;
        const std::string reason = std::generic_category().message(error);
        if (c.firstMissing.rfind(readOnly, 0) == 0) {
            EXPECT_EQ(error, EROFS);
        }

        auto args = Args(c.persistent);
        args.insert(args.end(), {"--frames", "1"});
        const int status = Wait(Start(args, dir.str() + "/out.txt"));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string out = dir.Read("out.txt");
        EXPECT_THAT(out, HasSubstr("ardenvale-client: --persistent " + c.persistent + ": "));
        EXPECT_THAT(out, HasSubstr(reason));
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
    // The log file likewise.
    auto args = Args(dir.str() + "/data");
    args.insert(args.end(), {"--frames", "1", "--log", dir.str() + "/blocker/client.log"});
    const int status = Wait(Start(args, dir.str() + "/out.txt"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_THAT(dir.Read("out.txt"),
                HasSubstr("blocker/client.log: " + std::generic_category().message(ENOTDIR)));
}

TEST_F(ClientFaultTest, ANativeCrashLeavesACrashReportThatTheNextStartKeeps) {
    const std::string data = dir.str() + "/data";
    const std::string log = dir.str() + "/client.log";
    auto args = Args(data);
    args.insert(args.end(), {"--seconds", "60", "--log", log});
    pid_t pid = Start(args, dir.str() + "/out.txt");
    // Running frames: the handler is in place long before this line.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (dir.Read("client.log").find("handing over to the script host") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << dir.Read("out.txt");
        ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the client ended early: " << dir.Read("out.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(kill(pid, SIGSEGV), 0);
    const int status = Wait(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);  // still a crash to whoever started the client
    EXPECT_THAT(dir.Read("out.txt"), HasSubstr("fatal signal: SIGSEGV"));

    const std::string file = data + "/crash-reports.jsonl";
    // The errors the sample content logs are reported before it; the crash comes last.
    auto reports = kestrel::FileCrashReporter(file).Reports();
    ASSERT_FALSE(reports.empty());
    const kestrel::CrashReportRecord crash = reports.back();
    EXPECT_EQ(crash.name, "SIGSEGV") << dir.Read("data/crash-reports.jsonl");
    EXPECT_TRUE(crash.uncaught);
    EXPECT_THAT(crash.message, HasSubstr("sent by process " + std::to_string(getpid())));
    EXPECT_THAT(crash.stack, HasSubstr("RunClient"));  // the main thread's frames, by name

    // The next start on the same data directory keeps it, and its own reports follow it intact.
    auto again = Args(data);
    again.insert(again.end(), {"--frames", "30"});
    const int second = Wait(Start(again, dir.str() + "/out2.txt"));
    ASSERT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 0) << dir.Read("out2.txt");
    kestrel::FileCrashReporter next(file);
    EXPECT_TRUE(next.ReportException("Later", "m", "s"));
    reports = next.Reports();
    auto isTheCrash = [&](const kestrel::CrashReportRecord& r) {
        return r.name == crash.name && r.time == crash.time && r.stack == crash.stack;
    };
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(), isTheCrash), 1);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().name, "Later");
    const std::string text = dir.Read("data/crash-reports.jsonl");
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), reports.size());
}

}  // namespace
