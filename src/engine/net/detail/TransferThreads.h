#pragma once
// The transfer threads: each runs the transfers handed to it on its own curl multi handle and hands
// them back when they finish. Web request code only.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/WebRequest.h"
#include "engine/net/detail/Transfer.h"

namespace kestrel::detail {

/// One transfer thread: it owns its curl multi handle and every transfer handed to it.
struct Worker {
    std::vector<std::shared_ptr<Transfer>> toStart;   // under NetState::mutex
    std::vector<std::shared_ptr<Transfer>> toCancel;  // under NetState::mutex
    bool stopping = false;                            // under NetState::mutex
    int wakeFd = -1;                                  // an eventfd the thread waits on besides its sockets
    std::thread thread;
    std::atomic<int> assigned{0};  // transfers handed over and not yet back
};

/// Connections to one host on each transfer thread.
constexpr int kConnectionsPerHost = 3;

/// Two threads share the transfers (each takes the next one while it has fewer than the other), so
/// a stream of small requests is not held up by one thread's processing.
constexpr int kTransferThreads = 2;

/// The transfers' shared state. The main thread hands transfers to a worker (toStart, toCancel)
/// and takes finished ones back (done), under `mutex`.
struct NetState {
    std::mutex mutex;
    std::condition_variable finished;  // a transfer was handed back
    std::vector<std::shared_ptr<Transfer>> done;
    Worker workers[kTransferThreads];
    std::atomic<pid_t> owner{0};  // the process whose transfer threads run (a forked child starts its own)

    // Main thread only.
    std::vector<WebRequest::Impl*> requests;  // not yet done; owned by their handles
    bool hookRegistered = false;
    bool polling = false;
    WebRequest::Limits defaultLimits;
};

/// The one shared state of the process.
NetState& Net();

/// Wakes a transfer thread to take what was handed to it.
void Wake(Worker& worker);

/// Starts the transfer threads of this process if they are not running; false with `error` when
/// they cannot be. The first start is the main thread's (the first request or fetch).
bool EnsureTransferThreads(std::string* error);

/// Hands `t` to the transfer thread with the fewest transfers. Any thread.
void HandOver(std::shared_ptr<Transfer> t);

/// Lets go of `t`, handed over and not yet back: its download file is removed now (the caller may
/// reuse the path at once) and its transfer thread drops it. Any thread.
void TakeBack(std::shared_ptr<Transfer> t);

}  // namespace kestrel::detail
