/*
 * Each call that queues work becomes a numbered entry in one deque, which a fixed set of writer
 * threads empties from the front. Plain writes and moves run right there with the mutex released.
 * A write after a flush is only handed on, together with the list of files to flush, to a second
 * deque that a single flusher thread works through. All state is guarded by the one mutex: work_
 * wakes writers, changed_ wakes the flusher and callers waiting for idleness. The first failure
 * empties both deques and turns later calls into no-ops that still get a number.
 */
#include "engine/io/FileWriteQueue.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

namespace kestrel {

FileWriteQueue::~FileWriteQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    changed_.notify_all();
    // The writers are joined first because a writer is what starts flusher_ and sets writerDone_.
    // Only after that is flusher_ settled enough to test and join, and the flusher still empties
    // its lane before it ends.
    for (std::thread& w : writers_)
        w.join();  // the writers hand the last flushes over before they end
    if (flusher_.joinable()) flusher_.join();
}

uint64_t FileWriteQueue::Write(std::string path, std::shared_ptr<const std::vector<uint8_t>> bytes,
                               FileSync sync) {
    return Push(Op{Op::Kind::Bytes, std::move(path), std::move(bytes), {}, sync, 0, {}});
}

uint64_t FileWriteQueue::Write(std::string path, std::string text, FileSync sync) {
    return Push(Op{Op::Kind::Text, std::move(path), nullptr, std::move(text), sync, 0, {}});
}

uint64_t FileWriteQueue::WriteAfterFlush(std::string path, std::string text, FileSync sync) {
    return Push(Op{Op::Kind::AfterFlush, std::move(path), nullptr, std::move(text), sync, 0, {}});
}

uint64_t FileWriteQueue::Move(std::string from, std::string path, FileSync sync) {
    // The source name travels in the text field, and `path` holds the destination, so ordering
    // against other operations goes by the destination.
    return Push(Op{Op::Kind::Move, std::move(path), nullptr, std::move(from), sync, 0, {}});
}

uint64_t FileWriteQueue::Push(Op op) {
    uint64_t number = 0;
    {
        std::lock_guard lock(mutex_);
        // Numbering and queueing happen under one lock, so numbers rise in queue order, which
        // MarkWritten and written() rely on.
        number = op.number = ++queued_;
        if (!error_.empty()) {  // stopped by a failure: nothing more lands
            // The dropped operation counts as written at once; otherwise a caller polling
            // written() for this number would wait forever.
            MarkWritten(number);
            return number;
        }
        // The size must be taken before the op is moved from on the next line.
        pendingBytes_ += op.size();
        queue_.push_back(std::move(op));
        if (writers_.empty()) {
            writersRunning_ = kWriters;
            for (int i = 0; i < kWriters; ++i)
                writers_.emplace_back([this] { RunWriter(); });
        }
    }
    // One idle writer can take it; a writer that finishes looks at the queue again anyway.
    work_.notify_one();
    return number;
}

std::string FileWriteQueue::Carry(const Op& op) {
    try {
        switch (op.kind) {
            case Op::Kind::Bytes:
                File::WriteAllBytesAtomic(op.path, *op.bytes, op.sync);
                break;
            case Op::Kind::Text:
                File::WriteAllTextAtomic(op.path, op.text, op.sync);
                break;
            case Op::Kind::AfterFlush:
                File::SyncFiles(op.flush);
                File::WriteAllTextAtomic(op.path, op.text, op.sync);
                break;
            case Op::Kind::Move:
                File::Move(op.text, op.path);
                // The rename itself takes no sync argument, so a durable move needs this separate
                // flush of the destination.
                if (op.sync == FileSync::Now) File::SyncFiles({op.path});
                break;
        }
    } catch (const std::exception& e) {
        std::string what = e.what();
        // An empty result means success to the callers, so an exception without a message still
        // has to yield some text.
        return what.empty() ? op.path + ": failed" : what;
    }
    return {};
}

// Keeps the first failure only. Operations already being carried out are not in either deque: they
// run to their end and subtract their own bytes, so only waiting ones are subtracted here. Entries
// of afterFlush_ need no MarkWritten, since they were marked when the writer handed them over.
void FileWriteQueue::Fail(uint64_t number, std::string what) {
    if (!error_.empty()) return;
    error_ = std::move(what);
    failed_ = number;
    for (const Op& dropped : queue_)
        pendingBytes_ -= dropped.size();
    for (const Op& dropped : afterFlush_)
        pendingBytes_ -= dropped.size();
    for (const Op& dropped : queue_)
        MarkWritten(dropped.number);
    queue_.clear();
    afterFlush_.clear();
    work_.notify_all();  // a stopping queue's waiting writers may end now
}

// Needs a non-empty queue. Only the front is ever considered, so a front that must wait also holds
// back what follows: with a, a, b queued, b waits until the first a is done and the second has
// been taken.
bool FileWriteQueue::CanTakeFront() const {
    const Op& front = queue_.front();
    if (front.kind == Op::Kind::AfterFlush) return inFlight_.empty();  // every earlier file is written
    for (const Op* busy : inFlight_)
        if (busy->path == front.path) return false;  // replacements of one path keep their order
    return true;
}

// Writers finish out of order, so written_ advances only over an unbroken run. With written_ at 1,
// finishing 3 parks it in the set; finishing 2 then moves written_ to 2 and on to 3.
void FileWriteQueue::MarkWritten(uint64_t number) {
    writtenOutOfOrder_.insert(number);
    while (!writtenOutOfOrder_.empty() && *writtenOutOfOrder_.begin() <= written_ + 1) {
        written_ = std::max(written_, *writtenOutOfOrder_.begin());
        writtenOutOfOrder_.erase(writtenOutOfOrder_.begin());
    }
}

void FileWriteQueue::RunWriter() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock,
                   [this] { return (stopping_ && queue_.empty()) || (!queue_.empty() && CanTakeFront()); });
        // With the queue empty, the wait can only have ended because of stopping_. The last writer
        // out sets writerDone_, after which nothing more can reach the flusher's lane.
        if (queue_.empty()) {  // stopping, and everything is written or handed over
            if (--writersRunning_ == 0) writerDone_ = true;
            work_.notify_all();  // the writers still waiting see the end too
            changed_.notify_all();
            return;
        }
        Op op = std::move(queue_.front());
        queue_.pop_front();
        if (op.kind == Op::Kind::AfterFlush) {
            // No write is in flight here, as CanTakeFront required, so the list holds each
            // deferred write finished since the previous handover. Taking it whole leaves later
            // writes to the next flush.
            op.flush = std::exchange(unflushed_, {});
            const uint64_t number = op.number;
            afterFlush_.push_back(std::move(op));
            // Marked at handover, not at landing, so written() does not wait for the flusher.
            MarkWritten(number);
            if (!flusher_.joinable()) flusher_ = std::thread([this] { RunFlusher(); });
            changed_.notify_all();
            continue;
        }
        // The pointer refers to this thread's local op, which stays in place until it is erased
        // below. Other writers read its path under the lock while Carry only reads it.
        inFlight_.push_back(&op);
        lock.unlock();
        std::string failure = Carry(op);
        lock.lock();
        inFlight_.erase(std::find(inFlight_.begin(), inFlight_.end(), &op));
        pendingBytes_ -= op.size();
        MarkWritten(op.number);
        if (failure.empty() && op.sync == FileSync::Deferred) unflushed_.push_back(op.path);
        if (!failure.empty()) Fail(op.number, std::move(failure));
        if (!queue_.empty()) work_.notify_one();  // what this write held back may go now, beside ours
        changed_.notify_all();
        // The hook runs unlocked because it may call back into the queue, whose mutex is not
        // recursive. The operation is already accounted for by then, so WaitIdle can return before
        // the hook has run.
        if (progressHook_) {
            lock.unlock();
            progressHook_();
            lock.lock();
        }
    }
}

void FileWriteQueue::RunFlusher() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !afterFlush_.empty() || writerDone_; });
        if (afterFlush_.empty()) return;
        Op op = std::move(afterFlush_.front());
        afterFlush_.pop_front();
        // Between the pop and the end of Carry the operation is in no deque; this flag keeps
        // idle() false meanwhile.
        flusherBusy_ = true;
        lock.unlock();
        std::string failure = Carry(op);
        lock.lock();
        flusherBusy_ = false;
        pendingBytes_ -= op.size();
        if (!failure.empty()) Fail(op.number, std::move(failure));
        changed_.notify_all();
    }
}

bool FileWriteQueue::idle() const {
    std::lock_guard lock(mutex_);
    return queue_.empty() && afterFlush_.empty() && inFlight_.empty() && !flusherBusy_;
}

bool FileWriteQueue::written(uint64_t op) const {
    std::lock_guard lock(mutex_);
    return written_ >= op;
}

size_t FileWriteQueue::pendingBytes() const {
    std::lock_guard lock(mutex_);
    return pendingBytes_;
}

std::string FileWriteQueue::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

uint64_t FileWriteQueue::failedOperation() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

void FileWriteQueue::WaitIdle() const {
    std::unique_lock lock(mutex_);
    // The condition is spelled out because idle() would lock the mutex already held here. A
    // failure also ends the wait, so callers check error() afterwards.
    changed_.wait(
        lock, [this] { return queue_.empty() && afterFlush_.empty() && inFlight_.empty() && !flusherBusy_; });
}

}  // namespace kestrel
