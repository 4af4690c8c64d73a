#include "update/HotFixPlayAndDown.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/io/File.h"
#include "update/HotFixManager.h"

namespace ardenvale {

std::shared_ptr<HotFixPlayAndDown> HotFixPlayAndDown::Create(const std::string& versionFileName,
                                                             std::shared_ptr<std::string> stringBuilder,
                                                             const std::vector<HotFixFile>& hotFixFileList,
                                                             HotFixCompletes completesFunc) {
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<HotFixPlayAndDown>(new HotFixPlayAndDown(
        versionFileName, std::move(stringBuilder), hotFixFileList, std::move(completesFunc)));
}

HotFixPlayAndDown::HotFixPlayAndDown(const std::string& versionFileName,
                                     std::shared_ptr<std::string> stringBuilder,
                                     const std::vector<HotFixFile>& hotFixFileList,
                                     HotFixCompletes completesFunc)
    : _stringBuilder(stringBuilder ? std::move(stringBuilder) : std::make_shared<std::string>()),
      _localVersionPath(HotFixManager::ExtendPath() + "/" + versionFileName),
      _completesFunc(std::move(completesFunc)) {
    // The map and _hotFixSequence1 hold the same names from here on and lose them together, so an
    // empty _hotFixSequence1 means nothing is pending. Two rows with one name and 5 bytes each add
    // 5 to the total, not 10.
    for (const HotFixFile& f : hotFixFileList) {
        if (!_hotFixFileList.emplace(f.Name, f).second) continue;  // a list names each file once
        _hotFixSequence1.push_back(f.Name);
        _totalSize += static_cast<double>(f.Size);
    }
}

// A name already queued keeps its place; asking again does not move it.
void HotFixPlayAndDown::Enqueue(std::deque<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

void HotFixPlayAndDown::StartPlayAndDown(int level) {
    _playAndDownLevel = std::clamp(level, 0, 3);
    OnPlayAndDown();
}

void HotFixPlayAndDown::OnPlayAndDown() {
    if (!_isPlayAndDown) Begin();
}

void HotFixPlayAndDown::LoadHoxFixFile(const std::string& name, HotFixDownLoaderEvent evt) {
    if (!IsHotFixFile(name)) {
        // Nothing to wait for: the file is already where the bundle loader reads from.
        HotFixDownLoader::Create(name)->Load(HotFixPathStatus::LocalReques, std::move(evt));
        return;
    }
    // Name and callback are recorded before the loop starts, so its first Step can already pick
    // them. At level 0 the loop stops again and both wait for a higher level.
    Enqueue(_hotFixSequence4, name);
    if (evt) _hotFixEvent[name].push_back(std::move(evt));
    OnPlayAndDown();
}

void HotFixPlayAndDown::SequenceHoxFixFile(const std::string& name) {
    if (IsHotFixFile(name)) Enqueue(_hotFixSequence2, name);
}

void HotFixPlayAndDown::SilenceHoxFixFile(const std::string& name) {
    if (IsHotFixFile(name)) Enqueue(_hotFixSequence3, name);
}

void HotFixPlayAndDown::OnCompletes() {
    // Moved out before the call, so a nested call finds nothing to repeat and the function
    // outlives whatever its own run drops.
    auto done = std::move(_completesFunc);
    _completesFunc = nullptr;
    if (done) done();
}

void HotFixPlayAndDown::Begin() {
    _isPlayAndDown = true;
    Step();
}

const std::string* HotFixPlayAndDown::NextName() {
    // Each row lists its queues in serving order, and unused slots are null and skipped. At level
    // 2, names queued only in _hotFixSequence2 or _hotFixSequence1 give null. The index stays in
    // range because the level starts at 1 and is clamped to 0..3.
    std::deque<std::string>* byLevel[4][4] = {
        {},
        {&_hotFixSequence4},
        {&_hotFixSequence4, &_hotFixSequence3},
        {&_hotFixSequence4, &_hotFixSequence3, &_hotFixSequence2, &_hotFixSequence1},
    };
    for (std::deque<std::string>* list : byLevel[_playAndDownLevel])
        if (list && !list->empty()) return &list->front();
    return nullptr;
}

void HotFixPlayAndDown::Step() {
    auto self = shared_from_this();  // the completion may drop the last owner
    const std::string* name = NextName();
    if (!name && _playAndDownLevel < 3) _isPlayAndDown = false;
    if (!_isPlayAndDown) return;
    if (_hotFixSequence1.empty()) {
        OnCompletes();
        return;
    }
    auto it = _hotFixFileList.find(*name);
    if (it == _hotFixFileList.end()) {  // only pending names are queued; never fetch a stray one
        for (auto* list : {&_hotFixSequence2, &_hotFixSequence3, &_hotFixSequence4})
            list->erase(std::remove(list->begin(), list->end(), *name), list->end());
        Step();
        return;
    }
    _hotFixFile = it->second;
    _loader = HotFixDownLoader::Create(_hotFixFile.Name);
    _loader->SetHttpWebVersion(_hotFixFile.MD5);
    _loader->SetExpectedMd5(_hotFixFile.MD5);
    _loader->SetMaxBytes(
        static_cast<uint64_t>(std::max<int64_t>(_hotFixFile.Size, 1)));  // a longer answer fails
    std::weak_ptr<HotFixPlayAndDown> weak = weak_from_this();
    _loader->Load(HotFixPathStatus::HttpWebReques, [weak](HotFixEvent evt, const HotFixBytes& bytes) {
        if (auto me = weak.lock()) me->OnDownLoad(evt, bytes);
    });
}

void HotFixPlayAndDown::Fail(int code) {
    _isPlayAndDown = false;
    // The flag is cleared first, so the listener may restart the loop from inside this call. The
    // listener is copied so that it may replace itself, and its exceptions stop here.
    if (auto listener = _playAndDownEvent) {
        try {
            listener(code);
        } catch (const std::exception& e) {
            kestrel::Debug::LogException(e);
        }
    }
}

void HotFixPlayAndDown::OnDownLoad(HotFixEvent evt, const HotFixBytes& bytes) {
    // The listener or a waiting callback may drop the last owner while this method still uses its
    // members.
    auto self = shared_from_this();
    _loader.reset();
    if (evt != HotFixEvent::Complete || !bytes) {
        kestrel::Debug::LogWarning("HotFixPlayAndDown: the download of " + _hotFixFile.Name +
                                   " failed; it stays pending");
        Fail(2);
        return;
    }
    try {
        // Saving comes first: if it throws, the size, the queues and the map are unchanged and the
        // file stays pending.
        SaveHotFixFile(*bytes);
        _size += static_cast<double>(_hotFixFile.Size);
        const std::string& name = _hotFixFile.Name;
        for (auto* list : {&_hotFixSequence1, &_hotFixSequence2, &_hotFixSequence3, &_hotFixSequence4})
            list->erase(std::remove(list->begin(), list->end(), name), list->end());
        _hotFixFileList.erase(name);
    } catch (const std::exception& e) {
        kestrel::Debug::LogError("HotFixPlayAndDown: cannot store " + _hotFixFile.Name + ": " + e.what());
        Fail(1);
        return;
    }

    // The file is stored: every loader waiting for it gets the bytes, even when one of them fails.
    auto waiting = _hotFixEvent.find(_hotFixFile.Name);
    if (waiting != _hotFixEvent.end()) {
        // The entry is removed before the calls, so a callback may request files again. This name
        // is no longer pending by then, so asking for it reads the stored copy.
        auto callbacks = std::move(waiting->second);
        _hotFixEvent.erase(waiting);
        bool failed = false;
        for (auto& callback : callbacks) {
            try {
                callback(HotFixEvent::Complete, bytes);
            } catch (const std::exception& e) {
                kestrel::Debug::LogException(e);
                failed = true;
            }
        }
        // The loop stops only after every callback was called; the file itself stays stored and is
        // not fetched again.
        if (failed) {
            Fail(1);
            return;
        }
    }
    Step();
}

void HotFixPlayAndDown::SaveHotFixFile(const std::vector<uint8_t>& bytes) {
    if (!IsPlainFileName(_hotFixFile.Name))
        throw std::invalid_argument("refused the file name \"" + _hotFixFile.Name + "\"");
    // Built apart from the shared text, which stays unchanged if a write fails. When only the list
    // write fails, the file is on the device but unnamed, so it stays pending and the next
    // download replaces it.
    std::string text = *_stringBuilder + HotFixFormat::RowLine(_hotFixFile, false);
    kestrel::File::WriteAllBytesAtomic(HotFixManager::ExtendPath() + "/" + _hotFixFile.Name, bytes);
    kestrel::File::WriteAllTextAtomic(_localVersionPath, text);
    *_stringBuilder = std::move(text);  // the row counts only once the device's list names it
}

}  // namespace ardenvale
