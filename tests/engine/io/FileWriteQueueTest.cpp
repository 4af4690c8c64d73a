/*
 * Runs a FileWriteQueue against real files in a temporary directory and checks what is on disk
 * once the queue has drained. Calls to Write, WriteAfterFlush and Move return at once with an
 * operation number, and the work happens on the queue's own threads, so a test calls WaitIdle or
 * destroys the queue before it reads files. The cases cover order on one path, the progress hook,
 * the stop after a failure and shutdown with work still queued.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "engine/io/File.h"
#include "engine/io/FileWriteQueue.h"
#include "support/TempDir.h"

using namespace kestrel;
using testing::HasSubstr;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Copies the characters without a terminating nul, so the buffer's size equals the string's:
// "late" gives four bytes. The vector is const because the caller and the queue's threads may hold
// it at the same time.
std::shared_ptr<const std::vector<uint8_t>> Bytes(const std::string& s) {
    return std::make_shared<const std::vector<uint8_t>>(s.begin(), s.end());
}

// Operation numbers start at 1 and run on across paths and across both Write overloads, bytes and
// text. That leaves 0 free to mean "nothing failed" in failedOperation. The third write reuses the
// path of the first, so "/a" shows whether two writes to one path keep their order.
TEST(FileWriteQueueTest, WritesLandInOrderAndTheLastReplacementWins) {
    TempDir dir;
    FileWriteQueue writes;
    EXPECT_TRUE(writes.idle());
    EXPECT_EQ(writes.Write(dir.str() + "/a", Bytes("first"), FileSync::Deferred), 1u);
    EXPECT_EQ(writes.Write(dir.str() + "/list", std::string("a\n"), FileSync::Deferred), 2u);
    writes.Write(dir.str() + "/a", Bytes("second"), FileSync::Now);
    writes.WaitIdle();
    EXPECT_TRUE(writes.idle());
    EXPECT_EQ(writes.pendingBytes(), 0u);
    EXPECT_EQ(writes.error(), "");
    EXPECT_EQ(writes.failedOperation(), 0u);
    EXPECT_EQ(File::ReadAllText(dir.str() + "/a"), "second");
    EXPECT_EQ(File::ReadAllText(dir.str() + "/list"), "a\n");
}

TEST(FileWriteQueueTest, WritesAfterAFlushLandInTheirOrderWhileTheFilesGoOn) {
    TempDir dir;
    FileWriteQueue writes;
    uint64_t last = 0;
    // Each round takes six numbers: five plain writes and one list write that waits for them. The
    // list is the same path throughout, so its final content shows which of the 21 list writes
    // landed last.
    for (int round = 1; round <= 20; ++round) {
        for (int i = 0; i < 5; ++i)
            last = writes.Write(dir.str() + "/f" + std::to_string(round) + "_" + std::to_string(i),
                                Bytes(std::string(2048, 'x')), FileSync::Deferred);
        writes.WriteAfterFlush(dir.str() + "/list", "round " + std::to_string(round), FileSync::Deferred);
    }
    const uint64_t final = writes.WriteAfterFlush(dir.str() + "/list", "final", FileSync::Now);
    // last is the fifth plain write of round 20. That round's list write took last + 1, so this
    // one gets last + 2; counting from 1, these are 119, 120 and 121.
    EXPECT_EQ(final, last + 2);
    writes.WaitIdle();
    EXPECT_TRUE(writes.written(final));
    EXPECT_EQ(writes.error(), "");
    EXPECT_EQ(File::ReadAllText(dir.str() + "/list"), "final");  // the last one queued, not an earlier one
    EXPECT_EQ(File::ReadAllText(dir.str() + "/f20_4").size(), 2048u);
    EXPECT_EQ(writes.pendingBytes(), 0u);
}

TEST(FileWriteQueueTest, TheProgressHookRunsAfterEachWriteOutsideTheLockAndMayQueueMore) {
    // A producer held back by the backlog queues its next file from the hook: the queue's own
    // observers and queueing work from there, and every file still lands.
    TempDir dir;
    FileWriteQueue writes;
    std::atomic<int> calls{0}, queuedFromHook{0};
    // Nine calls are expected: three writes and one move queued below, plus five writes queued by
    // the hook itself. Those five call the hook too, so without the n <= 5 limit the queue would
    // feed itself without end.
    writes.SetProgressHook([&] {
        ++calls;
        (void)writes.pendingBytes();
        // fetch_add hands each call its own n, so two writers can't both queue the same "/late"
        // file or go past five together.
        const int n = queuedFromHook.fetch_add(1) + 1;  // the hooks of the writers run side by side
        if (n <= 5) writes.Write(dir.str() + "/late" + std::to_string(n), Bytes("late"), FileSync::Deferred);
    });
    for (int i = 0; i < 3; ++i)
        writes.Write(dir.str() + "/f" + std::to_string(i), Bytes("x"), FileSync::Deferred);
    writes.Move(dir.Write("moved.part", "m").string(), dir.str() + "/moved", FileSync::Deferred);
    writes.WriteAfterFlush(dir.str() + "/list", "list", FileSync::Deferred);  // not a plain write: no call
    // The hook runs after its write, so the calls are counted here instead of relying on WaitIdle
    // alone. The deadline lets a missing call show up as a wrong count below, not as an endless
    // loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (calls.load() < 9 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    writes.WaitIdle();
    EXPECT_EQ(calls.load(), 9);  // three writes, the move and the five written from the hook
    EXPECT_EQ(File::ReadAllText(dir.str() + "/moved"), "m");
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(File::ReadAllText(dir.str() + "/late" + std::to_string(i)), "late");
    EXPECT_EQ(writes.error(), "");
}

TEST(FileWriteQueueTest, AFailureDropsEverythingQueuedAfterIt) {
    TempDir dir;
    fs::create_directories(dir.path() / "taken");  // a folder where a file should go
    FileWriteQueue writes;
    writes.Write(dir.str() + "/a", Bytes("a"), FileSync::Deferred);
    // Writing a file over an existing directory fails, and the number kept here must be the one
    // that failedOperation reports.
    const uint64_t bad = writes.Write(dir.str() + "/taken", Bytes("b"), FileSync::Deferred);
    writes.WriteAfterFlush(dir.str() + "/list", "a\nb\n", FileSync::Deferred);  // names the failed one
    writes.WaitIdle();
    EXPECT_EQ(writes.failedOperation(), bad);
    EXPECT_THAT(writes.error(), HasSubstr("taken"));
    // The write queued before the failure still lands; only what comes after it is dropped. The
    // list would have named a file that isn't there, so it must not appear.
    EXPECT_EQ(File::ReadAllText(dir.str() + "/a"), "a");
    EXPECT_FALSE(fs::exists(dir.path() / "list"));
    // Stopped: later operations are numbered but never carried out.
    writes.Write(dir.str() + "/c", Bytes("c"), FileSync::Deferred);
    // A stopped queue still becomes idle, and dropped operations no longer count in pendingBytes.
    // A producer that waits on either one would otherwise wait forever.
    writes.WaitIdle();
    EXPECT_FALSE(fs::exists(dir.path() / "c"));
    EXPECT_EQ(writes.pendingBytes(), 0u);
}

TEST(FileWriteQueueTest, AMovedFileTakesItsPlaceInOrderAndAFailedMoveStopsTheQueue) {
    TempDir dir;
    FileWriteQueue writes;
    dir.Write(".big.part", "streamed");
    writes.Write(dir.str() + "/big", Bytes("older"), FileSync::Deferred);
    // The move replaces the "older" content written just before it. If the two ran the other way
    // round, "/big" would end up as "older".
    writes.Move(dir.str() + "/.big.part", dir.str() + "/big", FileSync::Deferred);
    writes.WriteAfterFlush(dir.str() + "/list", "big\n", FileSync::Now);
    writes.WaitIdle();
    EXPECT_EQ(writes.error(), "");
    EXPECT_EQ(File::ReadAllText(dir.str() + "/big"), "streamed");
    EXPECT_FALSE(fs::exists(dir.path() / ".big.part"));
    EXPECT_EQ(File::ReadAllText(dir.str() + "/list"), "big\n");

    // The source was never created, so this move fails. The queue has already been idle once,
    // which shows that WaitIdle doesn't end its use.
    const uint64_t failed = writes.Move(dir.str() + "/.gone.part", dir.str() + "/gone", FileSync::Deferred);
    writes.WriteAfterFlush(dir.str() + "/list", "big\ngone\n", FileSync::Now);
    writes.WaitIdle();
    EXPECT_EQ(writes.failedOperation(), failed);
    EXPECT_THAT(writes.error(), HasSubstr(".gone.part"));
    EXPECT_EQ(File::ReadAllText(dir.str() + "/list"), "big\n");  // never names the file that did not land
}

TEST(FileWriteQueueTest, DestroyingTheQueueFinishesWhatWasQueued) {
    TempDir dir;
    {
        // No WaitIdle here: the closing brace runs the destructor, which must finish all 50 writes
        // before it returns. The size check below also catches a file cut short.
        FileWriteQueue writes;
        for (int i = 0; i < 50; ++i)
            writes.Write(dir.str() + "/f" + std::to_string(i), Bytes(std::string(4096, 'x')),
                         FileSync::Deferred);
    }
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(File::ReadAllText(dir.str() + "/f" + std::to_string(i)).size(), 4096u) << i;
    for (const auto& e : fs::directory_iterator(dir.path()))  // no temporary names left
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos);
}

// The writers that wait while another finishes the last writes must still see the end: a queue
// destroyed with a write after a flush in it, again and again, always lets its threads go.
TEST(FileWriteQueueTest, DestroyingTheQueueWithAWriteAfterAFlushEnds) {
    TempDir dir;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A prefix per round keeps files left by an earlier round from satisfying the checks of
        // this one.
        const std::string base = dir.str() + "/r" + std::to_string(round);
        auto destroyed = std::async(std::launch::async, [&] {
            FileWriteQueue writes;
            for (int i = 0; i < 4; ++i)
                writes.Write(base + "-" + std::to_string(i), Bytes("x"), FileSync::Deferred);
            writes.WriteAfterFlush(base + "-list", "list", FileSync::Deferred);
            writes.Write(base + "-last", Bytes("y"), FileSync::Deferred);
        });
        // Ready means that the lambda has returned, and so that the queue's destructor inside it
        // has finished. Only then are the two files read.
        ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(File::ReadAllText(base + "-list"), "list");
        EXPECT_EQ(File::ReadAllText(base + "-last"), "y");
    }
}

}  // namespace
