#include "update/HotFixWork.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "common/AssetDataPath.h"
#include "common/L.h"
#include "common/ServerConfig.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/io/File.h"
#include "platform/SDKManager.h"
#include "update/HotFixManager.h"
#include "update/HotFixWindow.h"

namespace ardenvale {

namespace {

float Now() {
    return static_cast<float>(kestrel::Time::realtimeSinceStartup);
}

/// Whole KB per second as the speed line shows it; 0 when no time has passed.
int SpeedKb(float bytes, float seconds) {
    float speed = std::floor(bytes / seconds / 1024.0f);
    return std::isfinite(speed) ? static_cast<int>(speed) : 0;
}

}  // namespace

int HotFixWork::RequestsInFlight = 64;
int64_t HotFixWork::PrefetchBytes = 32 * 1024 * 1024;
int64_t HotFixWork::WindowFloorBytes = 4 * 1024 * 1024;
int64_t HotFixWork::MaxBytesPerSecond = 0;
float HotFixWork::ListInterval = 1.0f;
int64_t HotFixWork::StreamBytes = 4 * 1024 * 1024;
int HotFixWork::SilentRetries = 4;
float HotFixWork::RetryDelay = 0.5f;
float HotFixWork::RetryDelayMax = 8.0f;
const size_t HotFixWork::kWriteBacklog = 16 * 1024 * 1024;

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<unsigned> g_streamCounter{0};

/// A hidden name beside `name` in `dir`, in the form of the atomic writes' temporary files, so a
/// start after a kill removes what a stopped transfer left.
std::string StreamedFileFor(const std::string& dir, const std::string& name) {
    return dir + "/." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(g_streamCounter.fetch_add(1));
}

void RemoveQuietly(const std::string& path) {
    try {
        kestrel::File::Delete(path);
    } catch (const std::exception& e) {
        kestrel::Debug::LogWarning(std::string("HotFixWork: ") + e.what());
    }
}

kestrel::Routine LoadNextFrame(std::weak_ptr<HotFixWork> weak) {
    co_await kestrel::WaitForNextFrame{};
    if (auto self = weak.lock()) self->Load();
}

}  // namespace

/// A file handed to the writer: its row and the write's operation number.
struct HotFixWork::Saved {
    HotFixFile file;
    uint64_t op = 0;
};

/// The requests of the head file and the files after it, and the hand-over of finished files to
/// the writer in list order. Its methods run on the main thread and on the transfer threads (the
/// fetches' callbacks), each under `mutex`; the main thread takes the results through the Take
/// methods. Holds the writer by pointer: HotFixWork closes the pipeline before the writer goes.
struct HotFixWork::Pipeline : std::enable_shared_from_this<HotFixWork::Pipeline> {
    enum class State { Idle, Running, Done, FailedAhead };
    /// One upcoming file's request; slots[k] belongs to files[head + k].
    struct Slot {
        State state = State::Idle;
        uint64_t id = 0;  // of the request that fills it; a late answer of an earlier one is ignored
        std::shared_ptr<kestrel::WebFetch> fetch;
        HotFixBytes bytes;
        std::string streamedFile;  // where the body arrives, for a large file; cleared once saved
    };

    Pipeline(std::vector<HotFixFile> list, std::string directory, std::string versionPath,
             std::string interim, kestrel::FileWriteQueue* writer)
        : files(std::move(list)),
          dir(std::move(directory)),
          listPath(std::move(versionPath)),
          listInterval(std::max(0.0f, ListInterval)),
          writes(writer),
          maxRequests(std::max(1, RequestsInFlight)),
          cap(std::max<int64_t>(PrefetchBytes, 0)),
          floor(std::min(std::max<int64_t>(WindowFloorBytes, 0), cap)),
          streamBytes(StreamBytes),
          minRequests(2 * kestrel::WebRequest::connectionsPerHost()),
          text(std::move(interim)),
          lastListWrite(Clock::now()),  // the first write comes ListInterval after the start
          maxRate(static_cast<double>(std::max<int64_t>(MaxBytesPerSecond, 0))),
          budget(maxRate / 30),
          budgetTime(Clock::now()),
          window(floor) {}

    /// Lets requests go out again (after a failure of the head held them) and starts them, from the
    /// resource server `resource` (ServerConfig::Resource as it is now).
    void Resume(std::string resource) {
        std::lock_guard lock(mutex);
        if (closed) return;
        server = std::move(resource);
        held = false;
        headFailed = false;
        sampling = false;  // a pause says nothing about the rate
        Pump();
    }
    /// A writer thread finished a write: what waited for the disk goes on.
    void OnWritten() {
        if (!diskBehind.load()) return;
        std::lock_guard lock(mutex);
        diskBehind.store(false);
        Pump();
    }
    /// Hands over what waits for a writer that was behind, and requests what the window allows.
    void Advance() {
        std::lock_guard lock(mutex);
        Pump();
    }
    std::vector<Saved> TakeSaved() {
        std::lock_guard lock(mutex);
        return std::exchange(saved, {});
    }
    /// True once after the head file failed; the requests stay held until Resume().
    bool TakeHeadFailure() {
        std::lock_guard lock(mutex);
        return std::exchange(headFailed, false);
    }
    /// Why requests failed since the last call, in order.
    std::vector<std::string> TakeWarnings() {
        std::lock_guard lock(mutex);
        return std::exchange(warnings, {});
    }
    std::string TakeSaveError() {
        std::lock_guard lock(mutex);
        return std::exchange(saveError, {});
    }
    int64_t Window() const {
        std::lock_guard lock(mutex);
        return window;
    }
    /// Queues the write of the version file when rows were added since the last one and `force` is
    /// set or ListInterval passed.
    void WriteList(bool force) {
        std::lock_guard lock(mutex);
        if (!closed) WriteListIfDue(force);
    }
    /// Stops everything: requests are cancelled, received files that were not saved are removed, and
    /// with `list` the version file is written once more if it is behind. Returns what was saved and
    /// not yet taken.
    std::vector<Saved> Close(bool list) {
        std::lock_guard lock(mutex);
        if (list && !closed) WriteListIfDue(true);
        closed = true;
        for (Slot& slot : slots)
            Discard(slot);
        slots.clear();
        return std::exchange(saved, {});
    }

private:
    static void Discard(Slot& slot) {
        if (slot.fetch) slot.fetch->Cancel();  // removes its download file
        slot.fetch.reset();
        if (slot.state == State::Done && !slot.streamedFile.empty()) RemoveQuietly(slot.streamedFile);
        slot = Slot{};
    }

    /// Under the lock. After the flush of the files it names: the list on the disk never names a file
    /// that is not whole on the disk, even after a power cut. The next files are written meanwhile.
    void WriteListIfDue(bool force) {
        if (!listBehind) return;
        const auto now = Clock::now();
        if (!force && std::chrono::duration<double>(now - lastListWrite).count() < listInterval) return;
        writes->WriteAfterFlush(listPath, text, kestrel::FileSync::Deferred);
        listBehind = false;
        lastListWrite = now;
    }

    /// Under the lock.
    void Pump() {
        while (!closed && saveError.empty() && !slots.empty() && slots.front().state == State::Done) {
            // The disk is behind: what is in waits for the writer to catch up, and so does the window.
            // The flag is raised before the backlog is read, so a write that ends meanwhile sees it.
            diskBehind.store(true);
            if (writes->pendingBytes() > static_cast<size_t>(window) + kWriteBacklog) break;
            diskBehind.store(false);
            if (!Hand(slots.front())) break;
            slots.pop_front();
            ++head;
        }
        if (closed) return;
        try {
            WriteListIfDue(false);
        } catch (const std::exception& e) {
            saveError = std::string("cannot queue the version file: ") + e.what();
        }
        if (held) return;
        int running = 0;
        int64_t ahead = 0;  // bytes of requested files after the head
        for (size_t k = 0; head + k < files.size(); ++k) {
            if (k > 0) {
                ahead += std::max<int64_t>(files[head + k].Size, 0);
                if (ahead > cap) break;
                if (ahead > window && running >= minRequests) break;
            }
            if (k < slots.size()) {
                const State state = slots[k].state;
                if (state == State::Running) {
                    ++running;
                    continue;
                }
                if (state == State::Done) continue;
                if (state == State::FailedAhead && k > 0) continue;  // asked for again in its turn
            }
            if (running >= maxRequests) break;
            if (!Afford(files[head + k].Size)) break;  // the next frame or finished file goes on
            ++running;
            while (slots.size() <= k)
                slots.emplace_back();
            if (!Request(k) && k == 0) return;  // held: the head failed at once
        }
    }

    /// Queues the head file's write (under the lock); false, with saveError set, when it cannot be.
    bool Hand(Slot& slot) {
        const HotFixFile& file = files[head];
        try {
            if (!IsPlainFileName(file.Name))
                throw std::invalid_argument("refused the file name \"" + file.Name + "\"");
            const std::string path = dir + "/" + file.Name;
            const uint64_t op = slot.streamedFile.empty()
                                    ? writes->Write(path, slot.bytes, kestrel::FileSync::Deferred)
                                    : writes->Move(slot.streamedFile, path, kestrel::FileSync::Deferred);
            slot.streamedFile.clear();  // the writer's now
            text.append(HotFixFormat::RowLine(file, false));
            listBehind = true;
            saved.push_back({file, op});
        } catch (const std::exception& e) {
            saveError = "cannot save " + file.Name + ": " + e.what();
            return false;
        }
        return true;
    }

    /// Starts the request of files[head + k] (under the lock); false when it failed at once.
    bool Request(size_t k) {
        Slot& slot = slots[k];
        const size_t index = head + k;
        const HotFixFile& file = files[index];
        slot = Slot{};
        slot.state = State::Running;
        slot.id = ++nextId;
        if (file.Size > streamBytes && IsPlainFileName(file.Name))
            slot.streamedFile = StreamedFileFor(dir, file.Name);
        HotFixFetchRequest request;
        request.name = file.Name;
        request.url = HotFixDownLoader::ServerAddress(server, file.Name, file.MD5);
        request.expectedMd5 = file.MD5;
        // No answer longer than the listed size is taken (an empty file may not get even one byte;
        // the digest refuses that one).
        request.maxBytes = static_cast<uint64_t>(std::max<int64_t>(file.Size, 1));
        request.downloadFile = slot.streamedFile;
        std::weak_ptr<Pipeline> weak = weak_from_this();
        // The callback may run on a transfer thread before Fetch returns: it waits for the lock.
        std::string error;
        slot.fetch = HotFixDownLoader::Fetch(
            std::move(request),
            [weak, index, id = slot.id, streamed = slot.streamedFile](HotFixFetched& fetched) {
                if (auto self = weak.lock()) return self->OnFetched(index, id, streamed, fetched);
                if (fetched.bytes && !streamed.empty()) RemoveQuietly(streamed);  // nobody waits for it
            },
            &error);
        if (slot.fetch) return true;
        warnings.push_back(std::move(error));
        slot = Slot{};
        if (k == 0) {
            headFailed = true;
            held = true;
        } else {
            slot.state = State::FailedAhead;
        }
        return false;
    }

    /// A transfer thread's outcome of a request.
    void OnFetched(size_t index, uint64_t id, const std::string& streamed, HotFixFetched& fetched) {
        std::lock_guard lock(mutex);
        if (closed || index < head || index - head >= slots.size() || slots[index - head].id != id ||
            slots[index - head].state != State::Running) {
            // Nobody waits for it any more: a file it wrote goes.
            if (fetched.bytes && !streamed.empty()) RemoveQuietly(streamed);
            return;
        }
        const size_t k = index - head;
        Slot& slot = slots[k];
        slot.fetch.reset();
        if (fetched.evt == HotFixEvent::Complete && fetched.bytes) {
            Measure(fetched);
            slot.state = State::Done;
            slot.bytes = std::move(fetched.bytes);
        } else if (k == 0) {
            // The head stays the head: its slot waits to be asked for again; the others keep theirs.
            warnings.push_back(std::move(fetched.error));
            slot = Slot{};
            headFailed = true;
            held = true;
        } else {
            // A file fetched ahead that failed is asked for again when its turn comes; only a failure
            // of the file whose turn it is counts.
            warnings.push_back(std::move(fetched.error));
            slot = Slot{};
            slot.state = State::FailedAhead;
        }
        Pump();
    }

    /// Under the lock: whether MaxBytesPerSecond lets a request of `size` bytes start now (it then
    /// takes them from the budget, which refills at that rate up to two frames' worth).
    bool Afford(int64_t size) {
        if (maxRate <= 0) return true;
        const auto now = Clock::now();
        budget = std::min(maxRate / 30,
                          budget + maxRate * std::chrono::duration<double>(now - budgetTime).count());
        budgetTime = now;
        if (budget <= 0) return false;
        budget -= static_cast<double>(std::max<int64_t>(size, 0));
        return true;
    }

    /// Under the lock: the rate and the round trip after a finished file, and the window they give.
    void Measure(const HotFixFetched& fetched) {
        const auto now = std::chrono::steady_clock::now();
        if (fetched.firstByteSeconds > 0)
            roundTrip =
                roundTrip > 0 ? 0.75 * roundTrip + 0.25 * fetched.firstByteSeconds : fetched.firstByteSeconds;
        if (!sampling) {
            sampling = true;
            sampleStart = now;
            sampleBytes = 0;
        } else {
            sampleBytes += fetched.bodyBytes;
            const double seconds = std::chrono::duration<double>(now - sampleStart).count();
            if (seconds >= 0.05) {
                const double r = static_cast<double>(sampleBytes) / seconds;
                rate = rate > 0 ? 0.7 * rate + 0.3 * r : r;
                sampleStart = now;
                sampleBytes = 0;
            }
        }
        // Twice the bytes the link holds: one round trip's worth on the wire, one being handed on.
        const double wanted = 2.0 * rate * roundTrip;
        window = std::clamp(static_cast<int64_t>(std::min(wanted, 1e15)), floor, cap);
    }

public:
    // Fixed at the start.
    const std::vector<HotFixFile> files;
    const std::string dir;
    const std::string listPath;  // the device's version file
    const double listInterval;   // seconds
    kestrel::FileWriteQueue* const writes;
    const int maxRequests;
    const int64_t cap;
    const int64_t floor;
    const int64_t streamBytes;
    const int minRequests;  // requests the window allows within the cap, however small: two a connection

private:
    mutable std::mutex mutex;
    std::atomic<bool> diskBehind{false};  // files wait for the writer to catch up
    std::string server;                   // the resource server's address
    size_t head = 0;                      // files[head] is the next to hand over
    std::deque<Slot> slots;
    bool held = true;  // until the first Resume(), and after the head failed
    bool closed = false;
    bool headFailed = false;
    std::string saveError;
    std::vector<Saved> saved;           // handed to the writer, not yet taken by the main thread
    std::vector<std::string> warnings;  // failed requests, for the main thread's log
    std::string text;                   // the interim list with the rows of the files handed over
    bool listBehind = false;            // rows added since the version file was written
    Clock::time_point lastListWrite;
    const double maxRate;  // bytes a second the requests may start at; 0: no cap
    double budget;         // bytes that may be requested now
    Clock::time_point budgetTime;
    uint64_t nextId = 0;
    double rate = 0;       // bytes a second, smoothed
    double roundTrip = 0;  // seconds, smoothed
    bool sampling = false;
    std::chrono::steady_clock::time_point sampleStart;
    uint64_t sampleBytes = 0;
    int64_t window;
};

std::shared_ptr<HotFixWork> HotFixWork::Create(const std::string& versionFileName,
                                               std::shared_ptr<std::string> stringBuilder,
                                               std::vector<HotFixFile> hotFixFileList,
                                               HotFixCompletes completesFunc) {
    std::shared_ptr<HotFixWork> work(new HotFixWork(versionFileName, std::move(stringBuilder),
                                                    std::move(hotFixFileList), std::move(completesFunc)));
    work->Begin();
    return work;
}

HotFixWork::HotFixWork(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
                       std::vector<HotFixFile> hotFixFileList, HotFixCompletes completesFunc)
    : _stringBuilder(stringBuilder ? std::move(stringBuilder) : std::make_shared<std::string>()),
      _localVersionPath(HotFixManager::ExtendPath() + "/" + versionFileName),
      _hotFixFileList(hotFixFileList.begin(), hotFixFileList.end()),
      _completesFunc(std::move(completesFunc)),
      _writes(std::make_unique<kestrel::FileWriteQueue>()),
      _listStart(_stringBuilder->size()) {
    for (const HotFixFile& f : _hotFixFileList)
        _totalSizeNum += static_cast<double>(f.Size);
    _totalSize = HotFixFormat::GetSizeString(_totalSizeNum);
    _pipeline = std::make_shared<Pipeline>(std::move(hotFixFileList), HotFixManager::ExtendPath(),
                                           _localVersionPath, *_stringBuilder, _writes.get());
    // Files held back while the disk was behind go on as soon as it caught up, not at the next frame.
    _writes->SetProgressHook([weak = std::weak_ptr<Pipeline>(_pipeline)] {
        if (auto pipeline = weak.lock()) pipeline->OnWritten();
    });
}

HotFixWork::~HotFixWork() {
    // What was handed to the writer is listed after it, as at any stop; the queue's destructor then
    // carries both out.
    TakeSaved(_pipeline->Close(!_stopped), false);
}

void HotFixWork::Begin() {
    const bool lan = kestrel::Application::internetReachability ==
                     kestrel::NetworkReachability::ReachableViaLocalAreaNetwork;
    if (lan || (AssetDataPath::ChannelStatus == AssetDataPath::Channel::Vietnamese && ServerConfig::Flags)) {
        HotFixWindow::SetSliderShow(true);
        Load();
        return;
    }
    std::weak_ptr<HotFixWork> weak = weak_from_this();
    HotFixWindow::ShowTipsTwoKey(
        L::Language(L::TextId::DownloadQuestion, {_totalSize}),
        [weak](bool yes) {
            auto self = weak.lock();
            if (!self) return;
            if (!yes) return Quit();
            HotFixWindow::SetSliderShow(true);
            self->Load();
        },
        true);
}

void HotFixWork::Quit() {
    SDKManager::GetInstance()->MsdkApi->QuitNow();
}

int64_t HotFixWork::requestWindow() const {
    return _pipeline->Window();
}

void HotFixWork::Load() {
    // A retry pause or the retry prompt holds the download (a routine may still call in): the
    // pause's end or the player's answer goes on, and the prompt stays.
    if (_held || _stopped) return;
    if (_loading) {
        // A prompt answered at once from inside Update (quiet mode retries silently): go on at the
        // next frame, so a request that fails at once cannot spin this frame forever.
        HotFixManager::GetInstance()->StartCoroutine(LoadNextFrame(weak_from_this()));
        return;
    }
    _pipeline->Resume(ServerConfig::Resource);
    // A head file that fails again at once is taken in at the next frame, so an answer never brings
    // its prompt back within the same call.
    _resuming = true;
    Update();
    _resuming = false;
}

kestrel::Routine HotFixWork::Drive(std::weak_ptr<HotFixWork> weak) {
    for (;;) {
        co_await kestrel::WaitForNextFrame{};
        std::shared_ptr<HotFixWork> self = weak.lock();
        if (!self) co_return;
        if (self->_stopped) {
            self->_driving = false;
            co_return;
        }
        if (!self->_held) self->Update();
    }
}

void HotFixWork::Update() {
    if (_held || _stopped || _loading) return;
    _loading = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{_loading};

    // On this thread, so a prompt never shows before the reason for it is in the log.
    for (const std::string& warning : _pipeline->TakeWarnings())
        kestrel::Debug::LogWarning(warning);
    TakeSaved(_pipeline->TakeSaved(), true);
    if (WritesFailed()) return ShowDiskSpacePrompt();
    const std::string saveError = _pipeline->TakeSaveError();
    if (!saveError.empty()) {
        kestrel::Debug::LogError("HotFixWork: " + saveError);
        return ShowDiskSpacePrompt();  // what was saved before stays listed
    }
    if (!_resuming && _pipeline->TakeHeadFailure()) return OnHeadFailed();
    const bool finished = _hotFixFileList.empty();
    WriteVersionFile(finished);
    bool complete = false;
    if (finished && _writes->written(_lastFileWrite)) {
        // Done once every file is written; the flush to the disk goes on behind the game.
        if (WritesFailed()) return ShowDiskSpacePrompt();
        complete = true;
    }
    if (!finished || complete) ShowProgress();
    if (complete) {
        _stopped = true;
        _loading = false;
        OnCompletes();
        return;
    }
    _pipeline->Advance();  // what waited for the disk goes on
    if (!_driving) {
        _driving = true;
        HotFixManager::GetInstance()->StartCoroutine(Drive(weak_from_this()));
    }
}

void HotFixWork::TakeSaved(std::vector<Saved> saved, bool report) {
    for (Saved& s : saved) {
        _hotFixFile = s.file;
        _stringBuilder->append(HotFixFormat::RowLine(s.file, false));  // as the pipeline's list
        _lastFileWrite = s.op;
        _savedRows.emplace_back(s.op, _stringBuilder->size());
        if (report) SendSDKDownLoad();  // before the file counts
        _size += static_cast<double>(s.file.Size);
        if (!_hotFixFileList.empty()) _hotFixFileList.pop_front();
        _failures = 0;
    }
    if (!_hotFixFileList.empty()) _hotFixFile = _hotFixFileList.front();
}

void HotFixWork::SaveVersion(std::vector<uint8_t> bytes) {
    // After the flush of the files and the interim list: the server's list never lands first.
    _writes->WriteAfterFlush(_localVersionPath, std::string(bytes.begin(), bytes.end()),
                             kestrel::FileSync::Now);
    HotFixManager::GetInstance()->StartCoroutine(ReportLateFailure(weak_from_this()));
}

void HotFixWork::FinishWrites() {
    _writes->WaitIdle();
}

kestrel::Routine HotFixWork::ReportLateFailure(std::weak_ptr<HotFixWork> weak) {
    for (;;) {
        co_await kestrel::WaitForNextFrame{};
        std::shared_ptr<HotFixWork> self = weak.lock();
        if (!self) co_return;
        if (!self->_writes->idle()) continue;
        // The game runs already; the next start finds the interim list and checks again.
        self->WritesFailed();
        co_return;
    }
}

bool HotFixWork::WritesFailed() {
    const std::string error = _writes->error();
    if (error.empty()) return false;
    if (!_writeFailureLogged) {
        _writeFailureLogged = true;
        kestrel::Debug::LogError("HotFixWork: cannot save: " + error);
    }
    return true;
}

void HotFixWork::ShowProgress() {
    if (_size != _loggedSize) {
        _loggedSize = _size;
        L::Log("HotFixWork: " + HotFixFormat::GetSizeString(_size) + " of " + _totalSize + " received, " +
               std::to_string(_hotFixFileList.size()) + " files to go");
    }
    HotFixWindow::ShowBubbleTips(
        L::Language(L::TextId::ResourceUpdate) + HotFixFormat::GetSizeString(_size) + "/" + _totalSize,
        false);
    HotFixWindow::SetSliderValue(_totalSizeNum > 0 ? static_cast<float>(_size / _totalSizeNum) : 0.0f);

    const float t = Now();
    const int speed = SpeedKb(static_cast<float>(_size - lastDownSize), t - lastSendTimer);
    HotFixWindow::SetdownloadSpeedTxt(L::Language(L::TextId::DownloadSpeed, {std::to_string(speed)}));
    lastDownSize = _size;
    lastSendTimer = t;
}

void HotFixWork::OnHeadFailed() {
    ++_failures;
    _held = true;
    WriteVersionFile(true);  // what arrived is listed while the download waits
    std::weak_ptr<HotFixWork> weak = weak_from_this();
    if (AssetDataPath::IsHotfixNow && _failures % std::max(1, SilentRetries) != 0) {
        const float delay = std::min(RetryDelay * std::ldexp(1.0f, std::min(_failures - 1, 24)),
                                     std::max(RetryDelay, RetryDelayMax));
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(delay));
        kestrel::Debug::LogWarning("HotFixWork: " + _hotFixFile.Name + " failed " +
                                   std::to_string(_failures) + " times in a row; asking again in " + seconds +
                                   " s");
        HotFixManager::GetInstance()->StartCoroutine(RetryLater(weak, delay));
        return;
    }
    // The player may leave at the prompt: what arrived is on the disk and listed first.
    _writes->WaitIdle();
    if (WritesFailed()) return ShowDiskSpacePrompt();
    // Shown even when prompts answer themselves: answering this one at once would ask the failing
    // server again and again without a word to the player.
    HotFixWindow::ShowTipsTwoKeyPanel(
        L::Language(L::TextId::ResourceUpdateFailed),
        [weak](bool yes) {
            auto self = weak.lock();
            if (!self) return;
            if (!yes) return Quit();
            self->_held = false;
            self->Load();
        },
        true);
}

kestrel::Routine HotFixWork::RetryLater(std::weak_ptr<HotFixWork> weak, float seconds) {
    co_await kestrel::WaitForSecondsRealtime{seconds};
    if (auto self = weak.lock()) {
        self->_held = false;
        self->Load();
    }
}

void HotFixWork::ShowDiskSpacePrompt() {
    const bool writeFailed = !_writes->error().empty();
    _stopped = true;
    // A failed write dropped what followed it, so the list is written below from what landed;
    // otherwise what was handed over is listed once more.
    TakeSaved(_pipeline->Close(!writeFailed), false);
    _writes->WaitIdle();  // whatever was queued before the failure has landed or was dropped
    if (const uint64_t failed = _writes->failedOperation()) {
        // The list writes after the failure were dropped: list exactly the files that landed.
        size_t keep = _listStart;
        for (const auto& [op, size] : _savedRows)
            if (op < failed) keep = size;
        _stringBuilder->resize(keep);
        try {
            kestrel::File::WriteAllTextAtomic(_localVersionPath, *_stringBuilder);
        } catch (const std::exception& e) {
            kestrel::Debug::LogError(std::string("HotFixWork: cannot save the version file: ") + e.what());
        }
    }
    HotFixWindow::ShowTipsOneKey(
        L::Language(L::TextId::DiskFull), [](bool) { Quit(); }, true);
}

void HotFixWork::WriteVersionFile(bool force) {
    _pipeline->WriteList(force);
}

void HotFixWork::SendSDKDownLoad() {
    const float now = Now();
    if (!(now > _lastSendTimer + 1.0f)) return;
    const float speed = std::floor(static_cast<float>(_size - _lastDownSize) / 1024.0f);
    _lastSendTimer = now;
    _lastDownSize = _size;
    SDKManager::GetInstance()->MsdkApi->SendDown(
        "", "TotalResource", std::to_string(ServerConfig::ResVersion), static_cast<int64_t>(_totalSizeNum),
        static_cast<int64_t>(_size), speed);
}

void HotFixWork::OnCompletes() {
    HotFixWindow::SetSliderShow(false);
    if (auto done = _completesFunc) done();
}

}  // namespace ardenvale
