#include "update/HotFixWork.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/io/File.h"
#include "common/AssetDataPath.h"
#include "common/L.h"
#include "common/ServerConfig.h"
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
    _lastListWrite = Now();  // the first interim write comes ListInterval after the start
    for (const HotFixFile& f : _hotFixFileList)
        _totalSizeNum += static_cast<double>(f.Size);
    _totalSize = HotFixFormat::GetSizeString(_totalSizeNum);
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

int HotFixWork::RequestsInFlight = 16;
int64_t HotFixWork::PrefetchBytes = 4 * 1024 * 1024;
float HotFixWork::ListInterval = 1.0f;
int64_t HotFixWork::StreamBytes = 4 * 1024 * 1024;
int HotFixWork::SilentRetries = 4;
float HotFixWork::RetryDelay = 0.5f;
float HotFixWork::RetryDelayMax = 8.0f;
const size_t HotFixWork::kWriteBacklog = 16 * 1024 * 1024;

namespace {

kestrel::Routine LoadNextFrame(std::weak_ptr<HotFixWork> weak) {
    co_await kestrel::WaitForNextFrame{};
    if (auto self = weak.lock()) self->Load();
}

}  // namespace

void HotFixWork::Load() {
    // A retry pause or the retry prompt holds the download (a routine waiting for the writes may
    // still call in): the pause's end or the player's answer goes on, and the prompt stays.
    if (_held) return;
    if (_loading) {
        // A prompt answered at once from inside the loop below (quiet mode retries silently):
        // retry on the next frame, so a request that fails at once cannot spin this frame forever.
        HotFixManager::GetInstance()->StartCoroutine(LoadNextFrame(weak_from_this()));
        return;
    }
    _loading = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{_loading};

    for (;;) {
        if (WritesFailed()) return ShowDiskSpacePrompt();
        while (!_slots.empty() && _slots.front()->done) {
            if (_writes->pendingBytes() >
                static_cast<size_t>(std::max<int64_t>(PrefetchBytes, 0)) + kWriteBacklog) {
                WaitForWrites(false);  // the disk is behind: go on once it caught up
                break;
            }
            std::shared_ptr<Slot> head = _slots.front();
            if (!Commit(head->evt, head->bytes)) return;  // a retry pause or a prompt holds it
        }
        const bool finished = _hotFixFileList.empty();
        WriteVersionFile(finished);
        if (finished) {
            // Done once every file is written; the flush to the disk goes on behind the game.
            if (!_writes->written(_lastFileWrite)) return WaitForWrites(true);
            if (WritesFailed()) return ShowDiskSpacePrompt();
        }
        ShowProgress();
        if (finished) {
            _loading = false;
            OnCompletes();
            return;
        }
        _hotFixFile = _hotFixFileList.front();
        RequestAhead();
        if (_slots.empty() || !_slots.front()->done || _waitingForWrites) return;  // results arrive through OnSlotDone
    }
}

kestrel::Routine HotFixWork::LoadOnceWritten(std::weak_ptr<HotFixWork> weak, bool all) {
    for (;;) {
        co_await kestrel::WaitForNextFrame{};
        std::shared_ptr<HotFixWork> self = weak.lock();
        if (!self) co_return;
        if (self->WritesCaughtUp(all)) {
            self->_waitingForWrites = false;
            self->Load();
            co_return;
        }
    }
}

bool HotFixWork::WritesCaughtUp(bool all) const {
    if (!_writes->error().empty() || _writes->idle()) return true;
    return all ? _writes->written(_lastFileWrite) : _writes->pendingBytes() <= kWriteBacklog;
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

void HotFixWork::WaitForWrites(bool all) {
    if (_waitingForWrites) return;
    _waitingForWrites = true;
    HotFixManager::GetInstance()->StartCoroutine(LoadOnceWritten(weak_from_this(), all));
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

void HotFixWork::RequestAhead() {
    // Keeps RequestsInFlight requests running, counting from the head; files that arrived ahead
    // of their turn wait in their slots (PrefetchBytes of them at most) and free their request for
    // the next file. While a retry pause or the retry prompt holds the download nothing new is asked.
    if (_held) return;
    const int limit = std::max(1, RequestsInFlight);
    int64_t ahead = 0;  // bytes of requested files after the head
    int running = 0;
    for (size_t i = 0; i < _hotFixFileList.size(); ++i) {
        const HotFixFile& file = _hotFixFileList[i];
        if (i > 0) {
            ahead += file.Size;
            if (ahead > PrefetchBytes) break;
        }
        if (i < _slots.size()) {
            const Slot& slot = *_slots[i];
            if (slot.requested) {
                if (!slot.done) ++running;
                continue;
            }
            if (i > 0) continue;  // failed ahead of its turn: asked for again once it is the head
        }
        if (running >= limit) break;
        ++running;
        if (i >= _slots.size()) _slots.push_back(std::make_shared<Slot>());
        Request(i);
    }
}

namespace {

std::atomic<unsigned> g_streamCounter{0};

/// A hidden name beside `name` in the data directory, in the form of the atomic writes' temporary
/// files, so a start after a kill removes what a stopped transfer left.
std::string StreamedFileFor(const std::string& name) {
    return HotFixManager::ExtendPath() + "/." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(g_streamCounter.fetch_add(1));
}

void RemoveQuietly(const std::string& path) {
    try {
        kestrel::File::Delete(path);
    } catch (const std::exception& e) {
        kestrel::Debug::LogWarning(std::string("HotFixWork: ") + e.what());
    }
}

}  // namespace

void HotFixWork::Slot::Reset() {
    if (!streamedFile.empty() && done && bytes) RemoveQuietly(streamedFile);
    loader.reset();
    requested = false;
    done = false;
    evt = HotFixEvent::Error;
    bytes.reset();
    streamedFile.clear();
}

void HotFixWork::Request(size_t index) {
    const HotFixFile& file = _hotFixFileList[index];
    std::shared_ptr<Slot> slot = _slots[index];
    slot->requested = true;
    slot->loader = HotFixDownLoader::Create(file.Name);
    slot->loader->SetHttpWebVersion(file.MD5);
    slot->loader->SetExpectedMd5(file.MD5);
    // No answer longer than the listed size is taken (an empty file may not get even one byte; the
    // digest refuses that one).
    slot->loader->SetMaxBytes(static_cast<uint64_t>(std::max<int64_t>(file.Size, 1)));
    if (file.Size > StreamBytes && IsPlainFileName(file.Name)) {
        slot->streamedFile = StreamedFileFor(file.Name);
        slot->loader->SetDownloadFile(slot->streamedFile);
    }
    std::weak_ptr<HotFixWork> weak = weak_from_this();
    std::weak_ptr<Slot> weakSlot = slot;
    // A copy: the loader may call back at once, and the callback may change the slot.
    std::shared_ptr<HotFixDownLoader> loader = slot->loader;
    const std::string streamedFile = slot->streamedFile;
    loader->Load(HotFixPathStatus::HttpWebReques,
                 [weak, weakSlot, streamedFile](HotFixEvent evt, const HotFixBytes& bytes) {
                     auto self = weak.lock();
                     auto s = weakSlot.lock();
                     if (self && s && s->streamedFile == streamedFile) return self->OnSlotDone(s, evt, bytes);
                     // Nobody waits for it any more: a file it wrote goes.
                     if (!streamedFile.empty() && bytes) RemoveQuietly(streamedFile);
                 });
}

void HotFixWork::OnSlotDone(const std::shared_ptr<Slot>& slot, HotFixEvent evt, const HotFixBytes& bytes) {
    slot->loader.reset();
    const bool isHead = !_slots.empty() && _slots.front() == slot;
    if (!isHead && (evt == HotFixEvent::Error || !bytes)) {
        // A file fetched ahead that failed is asked for again when its turn comes; only a failure
        // of the file whose turn it is counts. The files around it keep what they received.
        slot->Reset();
        return;
    }
    slot->done = true;
    slot->evt = evt;
    slot->bytes = bytes;
    if (_loading) return;  // Load takes the results in order
    if (isHead) {
        HotFixDownLoaderEvent(evt, bytes);
    } else if (!_waitingForWrites && !_hotFixFileList.empty()) {
        RequestAhead();  // its request is free for the next file
    }
}

void HotFixWork::HotFixDownLoaderEvent(HotFixEvent evt, const HotFixBytes& bytes) {
    if (Commit(evt, bytes)) Load();
}

bool HotFixWork::Commit(HotFixEvent evt, const HotFixBytes& bytes) {
    if (evt == HotFixEvent::Error || !bytes) {
        // The head stays the head: its slot waits to be asked for again; the others keep theirs.
        if (!_slots.empty()) _slots.front()->Reset();
        OnHeadFailed();
        return false;
    }
    try {
        SaveHotFixFile(bytes, _slots.empty() ? std::string() : _slots.front()->streamedFile);
        if (!_slots.empty()) _slots.front()->streamedFile.clear();  // the writer's now
        SendSDKDownLoad();
        _size += static_cast<double>(_hotFixFile.Size);
        _hotFixFileList.pop_front();
        if (!_slots.empty()) _slots.pop_front();
        _failures = 0;
        if (!_hotFixFileList.empty()) _hotFixFile = _hotFixFileList.front();
    } catch (const std::exception& e) {
        kestrel::Debug::LogError(std::string("HotFixWork: cannot save ") + _hotFixFile.Name + ": " +
                                 e.what());
        WriteVersionFile(true);  // what was saved before stays listed
        ShowDiskSpacePrompt();
        return false;
    }
    return true;
}

void HotFixWork::OnHeadFailed() {
    ++_failures;
    _held = true;
    WriteVersionFile(true);  // what arrived is listed while the download waits
    std::weak_ptr<HotFixWork> weak = weak_from_this();
    if (AssetDataPath::IsHotfixNow && _failures % std::max(1, SilentRetries) != 0) {
        const float delay =
            std::min(RetryDelay * std::ldexp(1.0f, std::min(_failures - 1, 24)), std::max(RetryDelay, RetryDelayMax));
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(delay));
        kestrel::Debug::LogWarning("HotFixWork: " + _hotFixFile.Name + " failed " + std::to_string(_failures) +
                                   " times in a row; asking again in " + seconds + " s");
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
    _slots.clear();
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

void HotFixWork::SaveHotFixFile(const HotFixBytes& bytes, const std::string& streamedFile) {
    if (!IsPlainFileName(_hotFixFile.Name))
        throw std::invalid_argument("HotFixWork: refused the file name \"" + _hotFixFile.Name + "\"");
    const std::string path = HotFixManager::ExtendPath() + "/" + _hotFixFile.Name;
    const uint64_t op = streamedFile.empty() ? _writes->Write(path, bytes, kestrel::FileSync::Deferred)
                                             : _writes->Move(streamedFile, path, kestrel::FileSync::Deferred);
    _lastFileWrite = op;
    _stringBuilder->append(HotFixFormat::RowLine(_hotFixFile, false));
    _listBehind = true;
    _savedRows.emplace_back(op, _stringBuilder->size());
}

kestrel::Routine HotFixWork::WriteVersionFileLater(std::weak_ptr<HotFixWork> weak) {
    co_await kestrel::WaitForEndOfFrame{};
    float wait = 0;
    if (auto self = weak.lock()) wait = std::max(0.0f, self->_lastListWrite + ListInterval - Now());
    if (wait > 0) co_await kestrel::WaitForSecondsRealtime{wait};
    if (auto self = weak.lock()) {
        self->_writeScheduled = false;
        self->WriteVersionFile(true);
    }
}

void HotFixWork::WriteVersionFile(bool force) {
    if (!_listBehind) return;
    if (!force) {
        if (!_writeScheduled) {
            _writeScheduled = true;
            HotFixManager::GetInstance()->StartCoroutine(WriteVersionFileLater(weak_from_this()));
        }
        return;
    }
    // After the flush of the files it names: the list on the disk never names a file that is not
    // whole on the disk, even after a power cut. The next files are written meanwhile.
    _writes->WriteAfterFlush(_localVersionPath, *_stringBuilder, kestrel::FileSync::Deferred);
    _listBehind = false;
    _lastListWrite = Now();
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
