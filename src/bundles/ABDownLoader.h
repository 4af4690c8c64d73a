#pragma once
// Loads bundles together with everything they depend on, dependencies first, one loader after the
// other (the order of ABDLManager::GetDependencies(paths, true)). Every loader of the list is held
// under one sign for as long as this load holds it (until UnLoad).
//
// Synchronous mode finishes the whole chain inside Load, unless a loader of the chain is already
// loading over frames for another owner or waits for the background download (the chain goes on
// when it completes), or FpsNum limits how many loads start in one go (the rest go on from the next
// frame). Asynchronous mode loads each bundle over frames.
//
// Made shared (Create); a load in progress keeps itself alive until it completes or is unloaded.
// Thread: main.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bundles/DownLoader.h"
#include "common/Events.h"

namespace ardenvale {

class ABDLManager;

class ABDownLoader : public std::enable_shared_from_this<ABDownLoader> {
public:
    static std::shared_ptr<ABDownLoader> Create(const std::string& path, const std::string& sign, bool async);
    static std::shared_ptr<ABDownLoader> Create(const std::vector<std::string>& paths,
                                                const std::string& sign, bool async);

    /// None: starts the chain with these callbacks. Running: adds them. Complete: calls progress(1)
    /// and then complete() at once. Either callback may be empty.
    void Load(Event complete, EventWithFloat progress);
    /// Adds the sign to every loader of the list, once per load.
    void AddSign();
    /// Stops this load (a deferred start is cancelled, the callbacks dropped) and releases the sign on
    /// every loader of the list. Nothing in state None.
    void UnLoad();

    /// Running: completed loaders / loaders; Complete: 1; None: 0.
    float Progress() const;
    DownLoaderState State() const { return _state; }
    const std::string& Sign() const { return _sign; }
    /// The load list, dependencies first, the requested names last.
    const std::vector<std::string>& LoadPath() const { return _loadPath; }
    const std::vector<std::shared_ptr<DownLoader>>& Loaders() const { return _downLoader; }

    /// In synchronous mode, at most this many loads start in one go; 0: no limit.
    int FpsNum = 0;

private:
    ABDownLoader(std::vector<std::string> paths, std::string sign, bool async);
    void Step(DownLoader* completed);
    void StartNext();
    void Finish();

    ABDLManager* _ABDLManager;
    std::vector<std::string> _loadPath;
    std::string _sign;
    std::vector<std::shared_ptr<DownLoader>> _downLoader;
    std::vector<Event> _completes;
    std::vector<EventWithFloat> _progress;
    DownLoaderState _state = DownLoaderState::None;
    bool _async = false;
    bool _addSign = false;
    int _completeCount = 0;
    size_t _loadIndex = 0;
    int _nowFpsNum = 0;
    std::function<void()> _frameTick;  // cancels the pending deferred start
    uint64_t _run = 0;                 // which load a loader's callback belongs to
};

}  // namespace ardenvale
