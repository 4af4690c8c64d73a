#pragma once
// Atomic file replacements carried out one after another, in the order they were queued, on a
// thread of the queue's own, so the thread that queues them never waits for the disk.
//
//   FileWriteQueue writes;
//   writes.Write(dir + "/a", bytes, FileSync::Deferred);
//   writes.Write(dir + "/list", text, FileSync::Deferred);   // lands after "a"
//   writes.Sync();                                            // both reach the disk
//   ... later: if (writes.idle() && writes.error().empty()) done();
//
// The first operation that fails stops the queue: it and everything queued after it are dropped,
// so a later write that depends on an earlier one (a list naming a file) never lands without it.
//
// Thread: Write, Sync and the observers are for the owning thread; the operations run on the
// queue's thread. Lifetime: the destructor carries out what is still queued, then joins.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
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
    /// Queues File::SyncFiles of every file this queue wrote with FileSync::Deferred since the
    /// last Sync.
    uint64_t Sync();

    /// True when every queued operation has been carried out or dropped.
    bool idle() const;
    /// Bytes queued and not yet written.
    size_t pendingBytes() const;
    /// Why the first failed operation failed ("<path>: <reason>"); empty while none failed.
    std::string error() const;
    /// The number of the operation that failed (every operation before it was carried out); 0
    /// while none failed.
    uint64_t failedOperation() const;
    /// Blocks until idle().
    void WaitIdle() const;

private:
    struct Op {
        enum class Kind { Bytes, Text, Sync } kind;
        std::string path;
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        std::string text;
        FileSync sync = FileSync::Now;
        uint64_t number = 0;
        size_t size() const { return bytes ? bytes->size() : text.size(); }
    };
    uint64_t Push(Op op);
    void Run();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Op> queue_;
    bool busy_ = false;      // the thread is carrying out an operation taken off the queue
    bool stopping_ = false;
    size_t pendingBytes_ = 0;
    std::string error_;
    std::vector<std::string> unsynced_;  // the queue thread's: deferred writes since the last Sync
    uint64_t queued_ = 0;    // operations numbered so far
    uint64_t failed_ = 0;
    std::thread thread_;     // started with the first operation
};

}  // namespace kestrel
