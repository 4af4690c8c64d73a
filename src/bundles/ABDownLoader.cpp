/*
 * Runs a list of loaders as a chain in which each completion starts the next. Load signs the list
 * and calls Step, Step either finishes, waits for the next frame or calls StartNext, and the
 * loader's callback leads back to Step. When loaders complete at once, this recursion runs inside
 * Load. The counter _run ties callbacks to the load that made them, so those from before an UnLoad
 * do nothing.
 */
#include "bundles/ABDownLoader.h"

#include <exception>

#include "bundles/ABDLManager.h"
#include "bundles/BundleHost.h"
#include "common/L.h"

namespace ardenvale {

namespace {

// Keeps a std::exception thrown by one callback from stopping the chain or the callbacks after it;
// other thrown types pass through.
template <class F>
void Guarded(const char* where, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        L::LogError(std::string("ABDownLoader.") + where + ": a callback failed: " + e.what());
    }
}

}  // namespace

std::shared_ptr<ABDownLoader> ABDownLoader::Create(const std::string& path, const std::string& sign,
                                                   bool async) {
    return Create(std::vector<std::string>{path}, sign, async);
}

std::shared_ptr<ABDownLoader> ABDownLoader::Create(const std::vector<std::string>& paths,
                                                   const std::string& sign, bool async) {
    return std::shared_ptr<ABDownLoader>(new ABDownLoader(paths, sign, async));
}

ABDownLoader::ABDownLoader(std::vector<std::string> paths, std::string sign, bool async)
    : _ABDLManager(ABDLManager::GetInstance()), _sign(std::move(sign)), _async(async) {
    // Takes the order once, so later changes to the dependency table do not affect this object.
    // _downLoader matches _loadPath index by index; no sign is added yet.
    _loadPath = _ABDLManager->GetDependencies(paths, true);
    _downLoader.reserve(_loadPath.size());
    for (const std::string& name : _loadPath)
        _downLoader.push_back(_ABDLManager->DownLoader(name));
}

void ABDownLoader::Load(Event complete, EventWithFloat progress) {
    if (_state == DownLoaderState::Running) {
        if (complete) _completes.push_back(std::move(complete));
        if (progress) _progress.push_back(std::move(progress));
        return;
    }
    if (_state == DownLoaderState::Complete) {
        if (progress) Guarded("Load", [&] { progress(1.0f); });
        if (complete) Guarded("Load", [&] { complete(); });
        return;
    }
    if (complete) _completes.push_back(std::move(complete));
    if (progress) _progress.push_back(std::move(progress));
    // The whole list is signed before the first load starts, so other owners' releases cannot
    // unload one part while another still loads. Running must be set before Step, because the
    // loader callback ignores completions in any other state.
    AddSign();
    _state = DownLoaderState::Running;
    Step(nullptr);
}

void ABDownLoader::AddSign() {
    if (_addSign) return;
    _addSign = true;
    for (const auto& loader : _downLoader)
        loader->AddSign(_sign);
}

void ABDownLoader::Step(DownLoader* completed) {
    if (_downLoader.empty()) {
        Finish();
        return;
    }
    if (completed) {
        ++_completeCount;
        // A callback may call Load, which appends to _progress, or UnLoad, which clears it, so the
        // loop runs over a copy.
        std::vector<EventWithFloat> progress = _progress;
        const uint64_t run = _run;
        for (auto& p : progress) {
            Guarded("Progress", [&] { p(Progress()); });
            if (_run != run) return;  // a callback unloaded this load
        }
        if (_completeCount >= static_cast<int>(_downLoader.size())) {
            Finish();
            return;
        }
    }
    if (_loadIndex >= _downLoader.size()) return;
    // With FpsNum = 2, two loads start and bring the count to 2; the third waits for the next
    // frame with the count back at 0.
    if (!_async && FpsNum > 0 && _nowFpsNum >= FpsNum) {
        _nowFpsNum = 0;
        auto self = shared_from_this();
        const uint64_t run = _run;
        _frameTick = BundleHost::CallNextFrame([self, run] {
            if (self->_run != run || self->_state != DownLoaderState::Running) return;
            self->_frameTick = nullptr;
            self->StartNext();
        });
        return;
    }
    StartNext();
}

void ABDownLoader::StartNext() {
    // The index moves on before Load, since a loader that completes at once enters Step again from
    // inside that call. Loaders already complete do not count towards FpsNum.
    std::shared_ptr<DownLoader> loader = _downLoader[_loadIndex++];
    if (loader->State() != DownLoaderState::Complete) ++_nowFpsNum;
    auto self = shared_from_this();
    const uint64_t run = _run;
    loader->Load(
        [self, run](DownLoader& l) {
            if (self->_run == run && self->_state == DownLoaderState::Running) self->Step(&l);
        },
        _async, _sign);
}

void ABDownLoader::Finish() {
    // The state is set and the callbacks are taken out first, so a callback that calls Load again
    // is answered at once, and one that calls UnLoad finds nothing left to clear.
    _state = DownLoaderState::Complete;
    std::vector<Event> completes;
    completes.swap(_completes);
    _progress.clear();
    for (auto& c : completes)
        Guarded("Complete", [&] { c(); });
}

float ABDownLoader::Progress() const {
    switch (_state) {
        case DownLoaderState::Complete:
            return 1.0f;
        case DownLoaderState::None:
            return 0.0f;
        case DownLoaderState::Running:
            break;
    }
    return _downLoader.empty() ? 0.0f
                               : static_cast<float>(_completeCount) / static_cast<float>(_downLoader.size());
}

void ABDownLoader::UnLoad() {
    if (_state == DownLoaderState::None) return;
    _completeCount = 0;
    _loadIndex = 0;
    _nowFpsNum = 0;
    _completes.clear();
    _progress.clear();
    if (_frameTick) {
        _frameTick();
        _frameTick = nullptr;
    }
    _addSign = false;
    _state = DownLoaderState::None;
    // The state is reset and the run number raised before the signs are released, so a completion
    // reported during or after the release no longer advances this chain, even if Load has started
    // it again.
    ++_run;
    for (const auto& loader : _downLoader)
        loader->UnLoad(_sign);
}

}  // namespace ardenvale
