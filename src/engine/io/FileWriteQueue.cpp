#include "engine/io/FileWriteQueue.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace kestrel {

FileWriteQueue::~FileWriteQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();  // the writer hands its last flushes over before it ends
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

uint64_t FileWriteQueue::Push(Op op) {
    uint64_t number = 0;
    {
        std::lock_guard lock(mutex_);
        number = op.number = ++queued_;
        if (!error_.empty()) {  // stopped by a failure: nothing more lands
            written_ = number;
            return number;
        }
        pendingBytes_ += op.size();
        queue_.push_back(std::move(op));
        if (!writer_.joinable()) writer_ = std::thread([this] { RunWriter(); });
    }
    changed_.notify_all();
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
        }
    } catch (const std::exception& e) {
        std::string what = e.what();
        return what.empty() ? op.path + ": failed" : what;
    }
    return {};
}

void FileWriteQueue::Fail(uint64_t number, std::string what) {
    if (!error_.empty()) return;
    error_ = std::move(what);
    failed_ = number;
    for (const Op& dropped : queue_) pendingBytes_ -= dropped.size();
    for (const Op& dropped : afterFlush_) pendingBytes_ -= dropped.size();
    queue_.clear();
    afterFlush_.clear();
    written_ = queued_;
}

void FileWriteQueue::RunWriter() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {  // stopping, and everything is written or handed over
            writerDone_ = true;
            changed_.notify_all();
            return;
        }
        Op op = std::move(queue_.front());
        queue_.pop_front();
        if (op.kind == Op::Kind::AfterFlush) {
            op.flush = std::exchange(unflushed_, {});
            afterFlush_.push_back(std::move(op));
            written_ = std::max(written_, afterFlush_.back().number);
            if (!flusher_.joinable()) flusher_ = std::thread([this] { RunFlusher(); });
            changed_.notify_all();
            continue;
        }
        writerBusy_ = true;
        lock.unlock();
        std::string failure = Carry(op);
        lock.lock();
        writerBusy_ = false;
        pendingBytes_ -= op.size();
        written_ = std::max(written_, op.number);
        if (failure.empty() && op.sync == FileSync::Deferred) unflushed_.push_back(op.path);
        if (!failure.empty()) Fail(op.number, std::move(failure));
        changed_.notify_all();
    }
}

void FileWriteQueue::RunFlusher() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !afterFlush_.empty() || writerDone_; });
        if (afterFlush_.empty()) return;
        Op op = std::move(afterFlush_.front());
        afterFlush_.pop_front();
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
    return queue_.empty() && afterFlush_.empty() && !writerBusy_ && !flusherBusy_;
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
    changed_.wait(lock, [this] { return queue_.empty() && afterFlush_.empty() && !writerBusy_ && !flusherBusy_; });
}

}  // namespace kestrel
