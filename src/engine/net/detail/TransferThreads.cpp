#include "engine/net/detail/TransferThreads.h"

#include <curl/curl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/Log.h"
#include "engine/net/CertificateValidation.h"

namespace kestrel::detail {

namespace {

/// A transfer thread: runs its transfers on one curl multi handle until the process ends.
void RunTransfers(NetState& net, Worker& self) {
    CURLM* multi = nullptr;
    uint64_t multiGeneration = 0;  // validation generation the cached connections were checked under
    std::vector<std::shared_ptr<Transfer>> running;
    std::vector<std::shared_ptr<Transfer>> starting, cancelling, finished;
    // Easy handles of finished transfers, reset for the next ones: they keep their buffers.
    std::vector<CURL*> spare;
    constexpr size_t kSpareHandles = 16;

    auto release = [&](Transfer& t) {
        if (!t.easy) return;
        curl_multi_remove_handle(multi, t.easy);
        if (spare.size() < kSpareHandles) {
            curl_easy_reset(t.easy);
            spare.push_back(t.easy);
        } else {
            curl_easy_cleanup(t.easy);
        }
        t.easy = nullptr;
    };
    auto landed = [&](std::shared_ptr<Transfer> t) {
        release(*t);
        running.erase(std::remove(running.begin(), running.end(), t), running.end());
        finished.push_back(std::move(t));
    };

    for (;;) {
        {
            std::lock_guard lock(net.mutex);
            if (self.stopping) break;
            starting.swap(self.toStart);
            cancelling.swap(self.toCancel);
        }
        for (auto& t : cancelling) {
            release(*t);
            running.erase(std::remove(running.begin(), running.end(), t), running.end());
        }
        cancelling.clear();
        for (auto& t : starting) {
            if (t->cancelled.load()) continue;
            // When the validation rules changed, the multi handle is renewed once no transfer runs,
            // which drops every connection checked under the old rules; meanwhile new transfers use
            // fresh, unshared connections.
            const uint64_t generation = CertificateValidation::generation();
            if (multi && multiGeneration != generation && running.empty()) {
                curl_multi_cleanup(multi);
                multi = nullptr;
            }
            if (!multi) {
                for (CURL* easy : spare)
                    curl_easy_cleanup(easy);  // they belonged to the old connections
                spare.clear();
                multi = curl_multi_init();
                multiGeneration = generation;
                // Like a browser: a few connections to one host, further requests wait their turn
                // in the loop and take the next free connection without a round trip to the caller.
                if (multi)
                    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                                      static_cast<long>(kConnectionsPerHost));
            }
            if (!multi) {
                t->result = WebRequestResult::ConnectionError;
                t->error = "libcurl could not create a transfer loop";
                finished.push_back(t);
                continue;
            }
            CURL* reused = nullptr;
            if (!spare.empty()) {
                reused = spare.back();
                spare.pop_back();
            }
            if (!t->Setup(reused, multiGeneration != generation)) {
                t->result = WebRequestResult::ConnectionError;
                landed(t);
                continue;
            }
            CURLMcode mc = curl_multi_add_handle(multi, t->easy);
            if (mc != CURLM_OK) {
                curl_easy_cleanup(t->easy);
                t->easy = nullptr;
                t->result = WebRequestResult::ConnectionError;
                t->error = std::string("libcurl could not start the transfer: ") + curl_multi_strerror(mc);
                finished.push_back(t);
                continue;
            }
            running.push_back(t);
        }
        starting.clear();

        // A transfer that ended frees its connection for one that waited for it, which libcurl
        // starts only in a later perform: after an end the loop goes round again before it waits.
        bool ended = false;
        if (multi && !running.empty()) {
            int still = 0;
            curl_multi_perform(multi, &still);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                ended = true;
                CURL* easy = msg->easy_handle;
                CURLcode code = msg->data.result;  // msg is invalid once the handle is removed
                Transfer* raw = nullptr;
                curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
                auto it = std::find_if(running.begin(), running.end(),
                                       [raw](const std::shared_ptr<Transfer>& t) { return t.get() == raw; });
                if (it == running.end()) continue;
                std::shared_ptr<Transfer> t = *it;
                t->Finish(code);
                landed(std::move(t));
            }
        }
        if (!finished.empty()) {
            // A fetch's outcome goes to its callback here and now; a request's back to the main thread.
            bool handedBack = false;
            for (auto& t : finished) {
                if (!t->onFinished) {
                    handedBack = true;
                    continue;
                }
                if (!t->claimed.exchange(true)) {
                    --self.assigned;
                    try {
                        t->onFinished(*t);
                    } catch (const std::exception& e) {
                        Debug::LogException(e);
                    } catch (...) {
                        Debug::LogError("WebFetch: the callback threw");
                    }
                }
                t->onFinished = nullptr;  // what it holds goes now
                t.reset();
            }
            if (handedBack) {
                {
                    std::lock_guard lock(net.mutex);
                    for (auto& t : finished)
                        if (t) net.done.push_back(std::move(t));
                }
                net.finished.notify_all();
            }
            finished.clear();
        }

        if (ended) continue;
        curl_waitfd wake{self.wakeFd, CURL_WAIT_POLLIN, 0};
        if (multi) {
            curl_multi_poll(multi, &wake, 1, 1000, nullptr);
        } else {
            pollfd p{self.wakeFd, POLLIN, 0};
            ::poll(&p, 1, 1000);
        }
        uint64_t count = 0;
        (void)!::read(self.wakeFd, &count, sizeof count);
    }
    for (auto& t : running)
        release(*t);
    for (CURL* easy : spare)
        curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
}

void StopTransfers() {
    auto& net = Net();
    {
        std::lock_guard lock(net.mutex);
        if (net.owner != ::getpid()) return;
        for (Worker& w : net.workers)
            w.stopping = true;
    }
    for (Worker& w : net.workers) {
        Wake(w);
        // An exit from inside a transfer (a certificate callback) cannot wait for its own thread.
        if (w.thread.joinable() && w.thread.get_id() != std::this_thread::get_id()) w.thread.join();
    }
}

}  // namespace

void HandOver(std::shared_ptr<Transfer> t) {
    auto& net = Net();
    t->worker = 0;
    for (int i = 1; i < kTransferThreads; ++i)
        if (net.workers[i].assigned.load() < net.workers[t->worker].assigned.load()) t->worker = i;
    Worker& worker = net.workers[t->worker];
    ++worker.assigned;
    {
        std::lock_guard lock(net.mutex);
        worker.toStart.push_back(std::move(t));
    }
    Wake(worker);
}

void TakeBack(std::shared_ptr<Transfer> t) {
    auto& net = Net();
    Worker& worker = net.workers[t->worker];
    --worker.assigned;
    t->cancelled.store(true);
    t->RemoveDownloadFile();
    {
        std::lock_guard lock(net.mutex);
        worker.toCancel.push_back(std::move(t));
    }
    Wake(worker);
}

NetState& Net() {
    static NetState* state = new NetState();  // requests may outlive static teardown
    return *state;
}

void Wake(Worker& worker) {
    const uint64_t one = 1;
    if (worker.wakeFd >= 0) (void)!::write(worker.wakeFd, &one, sizeof one);
}

bool EnsureTransferThreads(std::string* error) {
    auto& net = Net();
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) {
        *error = "libcurl could not be initialised";
        return false;
    }
    if (net.owner == ::getpid()) return true;
    for (Worker& w : net.workers) {
        // In a forked child the parent's threads do not exist here: forget them without touching them.
        if (w.thread.joinable()) (void)new std::thread(std::move(w.thread));
        if (w.wakeFd >= 0) ::close(w.wakeFd);
        w.toStart.clear();
        w.toCancel.clear();
        w.stopping = false;
        w.assigned = 0;
        w.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    net.done.clear();
    for (Worker& w : net.workers) {
        if (w.wakeFd < 0) {
            *error = std::string("cannot start the transfer threads: ") + std::strerror(errno);
            return false;
        }
    }
    for (Worker& w : net.workers) {
        try {
            w.thread = std::thread([&net, &w] { RunTransfers(net, w); });
        } catch (const std::exception& e) {
            *error = std::string("cannot start the transfer threads: ") + e.what();
            StopTransfers();
            return false;
        }
    }
    // Before OpenSSL's own clean-up at exit (registered earlier by curl_global_init), so no
    // handshake runs while it tears down.
    static const bool registered = std::atexit(StopTransfers) == 0;
    (void)registered;
    net.owner = ::getpid();
    return true;
}

}  // namespace kestrel::detail
