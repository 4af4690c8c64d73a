#include "engine/io/FileWriteQueue.h"

#include <exception>
#include <utility>

namespace kestrel {

FileWriteQueue::~FileWriteQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

uint64_t FileWriteQueue::Write(std::string path, std::shared_ptr<const std::vector<uint8_t>> bytes,
                               FileSync sync) {
    return Push(Op{Op::Kind::Bytes, std::move(path), std::move(bytes), {}, sync});
}

uint64_t FileWriteQueue::Write(std::string path, std::string text, FileSync sync) {
    return Push(Op{Op::Kind::Text, std::move(path), nullptr, std::move(text), sync});
}

uint64_t FileWriteQueue::Sync() {
    return Push(Op{Op::Kind::Sync, {}, nullptr, {}, FileSync::Now});
}

uint64_t FileWriteQueue::Push(Op op) {
    uint64_t number = 0;
    {
        std::lock_guard lock(mutex_);
        number = op.number = ++queued_;
        if (!error_.empty()) return number;  // stopped by a failure: nothing more lands
        pendingBytes_ += op.size();
        queue_.push_back(std::move(op));
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    changed_.notify_all();
    return number;
}

void FileWriteQueue::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and everything is done
        Op op = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        std::string failure;
        try {
            switch (op.kind) {
                case Op::Kind::Bytes:
                    File::WriteAllBytesAtomic(op.path, *op.bytes, op.sync);
                    if (op.sync == FileSync::Deferred) unsynced_.push_back(op.path);
                    break;
                case Op::Kind::Text:
                    File::WriteAllTextAtomic(op.path, op.text, op.sync);
                    if (op.sync == FileSync::Deferred) unsynced_.push_back(op.path);
                    break;
                case Op::Kind::Sync:
                    File::SyncFiles(unsynced_);
                    unsynced_.clear();
                    break;
            }
        } catch (const std::exception& e) {
            failure = e.what();
            if (failure.empty()) failure = op.path + ": failed";
        }
        lock.lock();
        busy_ = false;
        pendingBytes_ -= op.size();
        if (!failure.empty() && error_.empty()) {
            error_ = std::move(failure);
            failed_ = op.number;
            for (const Op& dropped : queue_) pendingBytes_ -= dropped.size();
            queue_.clear();
        }
        changed_.notify_all();
    }
}

bool FileWriteQueue::idle() const {
    std::lock_guard lock(mutex_);
    return queue_.empty() && !busy_;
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
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

}  // namespace kestrel
