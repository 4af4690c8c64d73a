/*
 * Crashes child processes in different ways with the native handler installed, then reads the
 * report file in the parent as the next start of the program would. The handler gets its path
 * before the crash and must write lines that FileCrashReporter can parse, since both share one
 * file. The handler is installed only inside the children, so the parent never has one, and the
 * last test relies on that. The crash functions take their operands from volatile globals, which
 * keeps the compiler from working out the fault in advance.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

#include "engine/sdk/CrashReporter.h"
#include "engine/sdk/NativeCrashHandler.h"
#include "support/TempDir.h"

using namespace kestrel;
using testing::HasSubstr;

// The crashing functions sit outside the anonymous namespace and are never inlined, so that their
// names show in the backtrace.
volatile uintptr_t gNativeCrashTestAddress = 0x10;
volatile int gNativeCrashTestZero = 0;
// Depth counts up from 0, so it does not meet -1 before the stack runs out, yet the compiler
// cannot assume that the recursion has no end.
volatile int gNativeCrashTestNever = -1;
// Set before the children start, because the crash functions take no arguments.
std::string gNativeCrashTestMappedFile;

// The address 0x10 must show up in the report's message, which proves that the handler passes on
// the faulting address.
[[gnu::noinline]] void NativeCrashTestWriteThroughNull() {
    *reinterpret_cast<volatile int*>(gNativeCrashTestAddress) = 1;
}

[[gnu::noinline]] void NativeCrashTestAbort() {
    std::abort();
}

// The processor's fault, not the sanitizer's report of it.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) void NativeCrashTestDivideByZero() {
    volatile int r = 7 / gNativeCrashTestZero;
    (void)r;
}

[[gnu::noinline]] void NativeCrashTestTrap() {
    __builtin_trap();
}

// Reads a page of a mapping past the end of its (empty) file.
[[gnu::noinline]] void NativeCrashTestReadPastMappedFile() {
    int fd = open(gNativeCrashTestMappedFile.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    // Mapping an empty file succeeds; only touching a page wholly past its end raises SIGBUS. If
    // the mapping fails, the function returns and the case fails because the child survives.
    void* p = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return;
    volatile char c = *static_cast<volatile char*>(p);
    (void)c;
}

[[gnu::noinline]] int NativeCrashTestRecurse(int depth) {
    // Each call uses at least 512 bytes, so a stack of 8 MiB lasts for fewer than 16,384 calls.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == gNativeCrashTestNever) return 0;
    // Reading the frame after the call keeps it from becoming a tail call, which could loop
    // without using up the stack.
    return NativeCrashTestRecurse(depth + 1) + frame[0];
}

[[noreturn]] void NativeCrashTestThrowUncaught() {
    throw std::runtime_error("boom in the frame");
}

namespace {

struct CrashCase {
    const char* what;
    int signal;
    std::function<void()> crash;
    const char* frame;    // a function the backtrace must name
    const char* message;  // part of the report's message
    // Matched against the child's standard error. The closed-console case sets its own value, as
    // its output no longer reaches the parent.
    const char* console = "fatal signal: ";
};

// Standard error becomes a pipe nobody reads: writing to it raises SIGPIPE.
void LoseTheConsole() {
    int p[2];
    if (pipe(p) != 0) return;
    // With the only read end closed, a handler that wrote to the console unprotected would die of
    // SIGPIPE instead of the signal the case expects.
    close(p[0]);
    dup2(p[1], STDERR_FILENO);
}

// The stack overflow case needs a handler that runs on a separate stack, since the crashing thread
// has none left.
TEST(NativeCrashHandlerDeathTest, EachFatalSignalIsReportedWithItsBacktraceAndStillEndsTheProcess) {
    testing_support::TempDir dir;
    gNativeCrashTestMappedFile = dir.str() + "/empty.bin";
    const CrashCase cases[] = {
        {"null write", SIGSEGV, NativeCrashTestWriteThroughNull, "NativeCrashTestWriteThroughNull",
         "SIGSEGV: invalid memory access at 0x10"},
        {"null write on another thread", SIGSEGV, [] { std::thread(NativeCrashTestWriteThroughNull).join(); },
         "NativeCrashTestWriteThroughNull", "SIGSEGV"},
        {"abort", SIGABRT, NativeCrashTestAbort, "NativeCrashTestAbort", "SIGABRT: abort"},
        {"integer division by zero", SIGFPE, NativeCrashTestDivideByZero, "NativeCrashTestDivideByZero",
         "SIGFPE: arithmetic fault"},
        {"trap instruction", SIGILL, NativeCrashTestTrap, "NativeCrashTestTrap",
         "SIGILL: illegal instruction"},
        {"read past a mapped file", SIGBUS, NativeCrashTestReadPastMappedFile,
         "NativeCrashTestReadPastMappedFile", "SIGBUS: bus error"},
        {"stack overflow", SIGSEGV, [] { NativeCrashTestRecurse(0); }, "NativeCrashTestRecurse", "SIGSEGV"},
        {"null write with a closed console", SIGSEGV,
         [] {
             // Runs after Install, so the handler meets the broken console only at the time of the
             // crash.
             LoseTheConsole();
             NativeCrashTestWriteThroughNull();
         },
         "NativeCrashTestWriteThroughNull", "SIGSEGV", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A file for each case lets the check below ask for exactly one report.
        const std::string name = "crash-" + std::to_string(n++) + ".jsonl";
        const std::string file = dir.str() + "/" + name;
        // A report of an earlier run that was cut short: skipped, and the crash's own stays whole.
        dir.Write(name, "{\"name\":\"cut");
        EXPECT_EXIT(
            {
                NativeCrashHandler::Install(file);
                c.crash();
            },
            testing::KilledBySignal(c.signal), c.console);

        FileCrashReporter next(file);  // the next start
        auto reports = next.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].uncaught);
        // The name is the part before the colon, so "SIGABRT: abort" gives "SIGABRT". Without a
        // colon, find returns npos and substr keeps the whole text.
        EXPECT_EQ(reports[0].name, std::string(c.message).substr(0, std::string(c.message).find(':')));
        EXPECT_THAT(reports[0].message, HasSubstr(c.message));
        EXPECT_THAT(reports[0].stack, HasSubstr(c.frame));
        EXPECT_THAT(reports[0].time,
                    testing::MatchesRegex("20[0-9]{2}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\\.[0-9]{3}Z"));
        // The report is a whole line: later reports follow it intact.
        EXPECT_TRUE(next.ReportException("Later", "m", "s"));
        EXPECT_EQ(next.Reports().size(), 2u);
    }
}

// The exception ends in std::terminate and then abort, so both handlers get a chance to write to
// the same file. One report, named after the exception type, shows that the abort added none.
TEST(NativeCrashHandlerDeathTest, AnUncaughtExceptionIsReportedOnceNotAgainAsItsAbort) {
    testing_support::TempDir dir;
    const std::string file = dir.str() + "/crash.jsonl";
    EXPECT_EXIT(
        {
            FileCrashReporter reporter(file);
            reporter.EnableExceptionHandler();
            NativeCrashHandler::Install(file);
            std::thread(NativeCrashTestThrowUncaught).join();
        },
        testing::KilledBySignal(SIGABRT), "boom in the frame");
    auto reports = FileCrashReporter(file).Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].name, "std::runtime_error");
}

TEST(NativeCrashHandlerTest, RefusesAPathItCannotHold) {
    EXPECT_THROW(NativeCrashHandler::Install(""), std::invalid_argument);
    // 5000 characters are more than the 4096 that Linux allows for a path.
    EXPECT_THROW(NativeCrashHandler::Install(std::string(5000, 'a')), std::invalid_argument);
    // A refused path must leave no handler behind.
    EXPECT_FALSE(NativeCrashHandler::installed());
}

}  // namespace
