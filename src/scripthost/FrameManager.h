#pragma once
// Frame-count timers. A FrameTick made with n > 0 frames calls its callback during the n-th
// FrameManager::Update after its creation and then removes itself; one made with n <= 0 calls it at
// once and is never registered. Destroy() before that cancels it. A callback that throws leaves its
// timer registered (count <= 0), so it is called again every frame until Destroy(). FrameManager::
// Update logs what a callback throws ("FrameManager.Update: ", with the Lua traceback of a script
// error) and goes on with the other timers: one failing timer never stops the others or the caller.
//
// FrameManager::Update works on the timers registered when it starts: a timer added by a callback
// is first updated by the next Update. A timer destroyed by a callback is not called again, even
// later in the same pass.
// Lifetime: FrameManager is a process-wide singleton; it holds a reference to each registered
// timer, so a timer runs even when the script that made it dropped it. Thread: main.

#include <memory>
#include <vector>

#include "common/Events.h"

namespace ardenvale {

class FrameTick;

class FrameManager {
public:
    static FrameManager* GetInstance();
    /// Throws SingletonError when the singleton exists already. Use GetInstance.
    FrameManager();
    FrameManager(const FrameManager&) = delete;
    FrameManager& operator=(const FrameManager&) = delete;

    void Update();
    /// Registers the timer; one already registered, destroyed or null is left as it is.
    void AddTimer(const std::shared_ptr<FrameTick>& tick);
    /// Unregisters the timer without cancelling it (during Update: once the pass is over).
    void RemoveTimer(const FrameTick* tick);
    /// Removes every timer (during Update: once the pass is over).
    void Dispose();
    size_t count() const { return _slots.size() - _free; }

private:
    friend class FrameTick;
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // The frame counts live here, side by side, so that a pass over the timers reads one array and
    // touches a timer's object only when it fires. A removed timer leaves an empty slot (tick null)
    // that the pass skips; the slots are closed up once the empty ones are half of them, so removal
    // costs the same however many timers there are.
    struct Slot {
        int frames;
        FrameTick* tick;
    };

    void Settle();
    /// Empties the timer's slot now and lets it keep its frame count.
    void Release(FrameTick* tick);
    void CloseUpIfSparse();
    void Fire(size_t slot);

    static inline FrameManager* _instance = nullptr;
    std::vector<Slot> _slots;
    std::vector<std::shared_ptr<FrameTick>> _owners;  // beside _slots: what keeps each timer alive
    size_t _free = 0;                                 // empty slots
    bool _updating = false;
    std::vector<std::weak_ptr<FrameTick>> _removed;  // removals asked for during Update
};

class FrameTick : public std::enable_shared_from_this<FrameTick> {
public:
    /// The timer; see above. A callback raised during construction (frames <= 0) propagates.
    static std::shared_ptr<FrameTick> Create(int frames, Event callback);

    void Update();
    void Destroy();
    bool isDestroyed() const { return _isDestroy; }
    int framesLeft() const;

private:
    friend class FrameManager;
    FrameTick(int frames, Event callback) : _frame(frames), _tickFun(std::move(callback)) {}
    int& Frames();
    /// Calls the callback and destroys the timer (the callback may throw: the timer then stays).
    void Fire();

    int _frame;                          // while not registered
    size_t _slot = FrameManager::kNone;  // while registered: the manager's slot with the count
    Event _tickFun;
    bool _isDestroy = false;
};

}  // namespace ardenvale
