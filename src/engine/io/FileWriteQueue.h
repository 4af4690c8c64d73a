#pragma once
// Atomic file replacements carried out in the order they were queued, on threads of the queue's
// own, so the thread that queues them never waits for the disk.
//
//   FileWriteQueue writes;
//   writes.Write(dir + "/a", bytes, FileSync::Deferred);
//   writes.Write(dir + "/b", bytes, FileSync::Deferred);
//   writes.WriteAfterFlush(dir + "/list", text, FileSync::Deferred);  // once "a" and "b" are on the disk
//   writes.Write(dir + "/c", bytes, FileSync::Deferred);              // meanwhile
//   ... later: if (writes.idle() && writes.error().empty()) done();
//
// Plain writes run on a few writer threads, side by side for different files and in queue order
// for one path. A write after a flush waits until every write queued before it is done and those
// files reached the disk, on a thread of its own, while the plain writes go on; such writes land
// in their own order. The first operation that fails stops the queue: it and
// everything not yet carried out are dropped, so a write that depends on an earlier one (a list
// naming a file) never lands without it.
//
// Thread: any thread may queue and observe. Operations queued from several threads are numbered,
// and ordered, as their calls reach the queue; a caller that needs one write before another queues
// them in that order (a thread that hands work on to another hands it on after queueing). Lifetime:
// the destructor carries out what is still queued, then joins; nothing may queue meanwhile.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/File.h"

namespace kestrel {

class FileWriteQueue {
public:
    FileWriteQueue() = default;
    ~FileWriteQueue();
    FileWriteQueue(const FileWriteQueue&) = delete;
    FileWriteQueue& operator=(const FileWriteQueue&) = delete;

    /// Queues File::WriteAllBytesAtomic(path, *bytes, sync). The bytes are shared, not copied.
    /// Returns the operation's number: 1 for the first one queued, then counting up.
    uint64_t Write(std::string path, std::shared_ptr<const std::vector<uint8_t>> bytes, FileSync sync);
    /// Queues File::WriteAllTextAtomic(path, text, sync).
    uint64_t Write(std::string path, std::string text, FileSync sync);
    /// Queues File::WriteAllTextAtomic(path, text, sync) for after File::SyncFiles of every file this
    /// queue wrote with FileSync::Deferred before it (the earlier writes after a flush included).
    uint64_t WriteAfterFlush(std::string path, std::string text, FileSync sync);
    /// Queues File::Move(from, path): a file written whole elsewhere (in the same directory) takes
    /// its place in the queue's order. FileSync::Now flushes it to the disk at once; Deferred leaves
    /// that to the next write after a flush, as for a plain write.
    uint64_t Move(std::string from, std::string path, FileSync sync);

    /// True when every queued operation has been carried out or dropped.
    bool idle() const;
    /// True once every plain write up to the operation numbered `op` was carried out (or dropped);
    /// writes after a flush among them may still wait for their flush.
    bool written(uint64_t op) const;
    /// Bytes queued and not yet written.
    size_t pendingBytes() const;
    /// Why the first failed operation failed ("<path>: <reason>"); empty while none failed.
    std::string error() const;
    /// The number of the operation that failed (every operation before it was carried out); 0
    /// while none failed.
    uint64_t failedOperation() const;
    /// Blocks until idle().
    void WaitIdle() const;
    /// `hook` is called on a writer thread, outside the queue's lock, each time a plain write or a
    /// move was carried out (so a producer held back by pendingBytes() can go on at once). Set it
    /// before the first operation is queued; it must not throw.
    void SetProgressHook(std::function<void()> hook) { progressHook_ = std::move(hook); }

private:
    struct Op {
        enum class Kind { Bytes, Text, AfterFlush, Move } kind;
        std::string path;
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        std::string text;  // Move: the file to rename
        FileSync sync = FileSync::Now;
        uint64_t number = 0;
        std::vector<std::string> flush;  // AfterFlush: the files to flush first
        size_t size() const { return bytes ? bytes->size() : kind == Kind::Move ? 0 : text.size(); }
    };
    uint64_t Push(Op op);
    void RunWriter();
    bool CanTakeFront() const;          // under the lock
    void MarkWritten(uint64_t number);  // under the lock
    void RunFlusher();
    /// Records a failure (under the lock): stops both lanes.
    void Fail(uint64_t number, std::string what);
    static std::string Carry(const Op& op);  // carries out op; the failure text, or empty

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;  // progress, for the flusher and the waiters
    std::condition_variable work_;             // something for the writers
    std::deque<Op> queue_;                     // the writer's lane
    std::deque<Op> afterFlush_;                // the flusher's lane
    std::vector<const Op*> inFlight_;          // plain writes being carried out now
    bool flusherBusy_ = false;
    bool stopping_ = false;
    bool writerDone_ = false;  // the writer ended (it hands over every write after a flush first)
    size_t pendingBytes_ = 0;
    std::string error_;
    std::vector<std::string> unflushed_;    // deferred writes done and not yet handed to a flush
    uint64_t queued_ = 0;                   // operations numbered so far
    uint64_t written_ = 0;                  // the writers' progress: every operation up to it is written
    std::set<uint64_t> writtenOutOfOrder_;  // written beyond written_
    uint64_t failed_ = 0;
    static constexpr int kWriters = 3;  // plain writes of different files go on side by side
    int writersRunning_ = 0;
    std::vector<std::thread> writers_;  // started with the first operation
    std::thread flusher_;               // started with the first write after a flush
    std::function<void()> progressHook_;
};

}  // namespace kestrel
