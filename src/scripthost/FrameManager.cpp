#include "scripthost/FrameManager.h"

#include <algorithm>
#include <utility>

#include "engine/core/Log.h"
#include "common/SingletonError.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale {

FrameManager* FrameManager::GetInstance() {
    if (!_instance) new FrameManager();  // lives for the process
    return _instance;
}

FrameManager::FrameManager() {
    if (_instance) throw SingletonError();
    _instance = this;
}

void FrameManager::Update() {
    // Works on the timers registered when it starts, without copying the list: timers added meanwhile
    // are appended past them, and removals wait until the pass is over (the removed timer stays
    // alive and is still updated in this pass).
    // Each timer on its own: a failing callback is logged and the other timers still run.
    const size_t n = _frames.size();
    _updating = true;
    try {
        for (size_t i = 0; i < n; ++i) {
            try {
                _frames[i]->Update();
            } catch (const lua::ScriptError& e) {
                kestrel::Debug::LogException(std::string("FrameManager.Update: ") + e.what(), e.traceback());
            } catch (const std::exception& e) {
                kestrel::Debug::LogException(std::string("FrameManager.Update: ") + e.what(),
                                             kestrel::Debug::StackText(1));
            }
        }
    } catch (...) {
        Settle();
        throw;
    }
    Settle();
}

void FrameManager::Settle() {
    _updating = false;
    for (const FrameTick* tick : std::exchange(_removed, {}))
        RemoveTimer(tick);
}

void FrameManager::AddTimer(const std::shared_ptr<FrameTick>& tick) {
    if (tick) _frames.push_back(tick);
}

void FrameManager::RemoveTimer(const FrameTick* tick) {
    if (_updating) {
        _removed.push_back(tick);
        return;
    }
    auto it = std::find_if(_frames.begin(), _frames.end(), [tick](const auto& t) { return t.get() == tick; });
    if (it != _frames.end()) _frames.erase(it);
}

void FrameManager::Dispose() {
    if (_updating) {
        for (auto& t : _frames)
            _removed.push_back(t.get());
        return;
    }
    _frames.clear();
}

std::shared_ptr<FrameTick> FrameTick::Create(int frames, Event callback) {
    std::shared_ptr<FrameTick> tick(new FrameTick(frames, std::move(callback)));
    if (frames <= 0) {
        tick->_isDestroy = true;
        Event fn = std::exchange(tick->_tickFun, nullptr);
        if (fn) fn();
        return tick;
    }
    FrameManager::GetInstance()->AddTimer(tick);
    return tick;
}

void FrameTick::Update() {
    if (_isDestroy) return;  // cancelled earlier in this pass: a cancelled timer never fires
    --_frame;
    if (_frame <= 0) {
        auto keep = shared_from_this();  // the callback may drop the last other reference
        Event fn = _tickFun;             // and may destroy this timer, which lets go of the callback
        if (fn) fn();
        Destroy();
    }
}

void FrameTick::Destroy() {
    if (_isDestroy) return;
    _isDestroy = true;
    // A script callback often holds its own timer: letting go of it breaks that cycle.
    _tickFun = nullptr;
    FrameManager::GetInstance()->RemoveTimer(this);
}

}  // namespace ardenvale
