#include "scripthost/FrameManager.h"

#include <algorithm>
#include <utility>

#include "common/SingletonError.h"
#include "engine/core/Log.h"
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
    // Works on the timers registered when it starts: timers added meanwhile are appended past them
    // and slots are never moved during the pass; removals wait until the pass is over (the removed
    // timer is still updated in this pass), while a destroyed timer's slot is emptied at once.
    // Each timer on its own: a failing callback is logged and the other timers still run.
    const size_t n = _slots.size();
    if (n == 0) return;
    _updating = true;
    try {
        for (size_t i = 0; i < n; ++i) {
            if (!_slots[i].tick || --_slots[i].frames > 0) continue;
            try {
                Fire(i);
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

void FrameManager::Fire(size_t slot) {
    std::shared_ptr<FrameTick> keep = _owners[slot];  // the callback may drop every other reference
    keep->Fire();
}

void FrameManager::Settle() {
    _updating = false;
    for (const auto& weak : std::exchange(_removed, {}))
        if (auto tick = weak.lock()) RemoveTimer(tick.get());
    CloseUpIfSparse();
}

void FrameManager::AddTimer(const std::shared_ptr<FrameTick>& tick) {
    if (!tick || tick->_isDestroy || tick->_slot != kNone) return;
    tick->_slot = _slots.size();
    _slots.push_back({tick->_frame, tick.get()});
    _owners.push_back(tick);
}

void FrameManager::RemoveTimer(const FrameTick* tick) {
    if (!tick || tick->_slot == kNone) return;
    FrameTick* t = _slots[tick->_slot].tick;
    if (_updating) {
        _removed.push_back(t->weak_from_this());
        return;
    }
    Release(t);
    CloseUpIfSparse();
}

void FrameManager::Release(FrameTick* tick) {
    Slot& slot = _slots[tick->_slot];
    tick->_frame = slot.frames;
    std::shared_ptr<FrameTick> owner = std::move(_owners[tick->_slot]);  // let go once done here
    tick->_slot = kNone;
    slot.tick = nullptr;
    ++_free;
}

void FrameManager::CloseUpIfSparse() {
    if (_updating || _free * 2 <= _slots.size()) return;
    size_t to = 0;
    for (size_t from = 0; from < _slots.size(); ++from) {
        if (!_slots[from].tick) continue;
        _slots[to] = _slots[from];
        _slots[to].tick->_slot = to;
        _owners[to] = std::move(_owners[from]);
        ++to;
    }
    _slots.resize(to);
    _owners.resize(to);
    _free = 0;
}

void FrameManager::Dispose() {
    if (_updating) {
        for (size_t i = 0; i < _slots.size(); ++i)
            if (_slots[i].tick) _removed.push_back(_owners[i]);
        return;
    }
    for (const Slot& slot : _slots)
        if (slot.tick) Release(slot.tick);
    CloseUpIfSparse();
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

int& FrameTick::Frames() {
    return _slot == FrameManager::kNone ? _frame : FrameManager::GetInstance()->_slots[_slot].frames;
}

int FrameTick::framesLeft() const {
    return const_cast<FrameTick*>(this)->Frames();
}

void FrameTick::Update() {
    if (_isDestroy) return;  // a cancelled timer never fires
    if (--Frames() <= 0) {
        auto keep = shared_from_this();  // the callback may drop the last other reference
        Fire();
    }
}

void FrameTick::Fire() {
    Event fn = _tickFun;  // the callback may destroy this timer, which lets go of the callback
    if (fn) fn();
    Destroy();
}

void FrameTick::Destroy() {
    if (_isDestroy) return;
    _isDestroy = true;
    // A script callback often holds its own timer: letting go of it breaks that cycle.
    _tickFun = nullptr;
    if (_slot != FrameManager::kNone) {
        auto keep = shared_from_this();  // the manager may have held the last reference
        FrameManager* manager = FrameManager::GetInstance();
        manager->Release(this);
        manager->CloseUpIfSparse();
    }
}

}  // namespace ardenvale
