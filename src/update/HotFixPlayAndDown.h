#pragma once
// The background download: fetches the changed files that the game may start without while it runs,
// one file at a time, serving first what a bundle load waits for, then what the scripts want quietly,
// then what they want soon, then everything else, as far as the level the scripts choose allows:
//
//   level 0: nothing            level 1: waited-for files only
//   level 2: + quiet requests    level 3: + wanted soon + every pending file, then the completion
//
// Each file is requested as "<Resource>/<Name>_<MD5>", capped at its listed size and checked
// against its MD5; a failed, cut or
// corrupted transfer reports 2 to the scripts' listener and stops the loop (nothing retries by
// itself; a later StartPlayAndDown or LoadHoxFixFile runs it again). A received file replaces its
// device copy atomically, then its row is added to the shared interim list, which replaces the
// device's version file atomically; a failure there (or in a waiting callback) reports 1 and stops.
// The interim list only ever names files that are on the device, and a file stored twice is named
// once, so an interrupted run resumes on the next start.
//
// Created stopped by the update manager, which owns it and drops it from the completion. Requests
// hold it weakly: dropping it cancels what is left. Thread: main.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/Events.h"
#include "update/HotFixDownLoader.h"
#include "update/HotFixVersion.h"

namespace ardenvale {

class HotFixPlayAndDown : public std::enable_shared_from_this<HotFixPlayAndDown> {
public:
    /// Takes the pending files (in plan order) and the interim list it goes on appending to
    /// (`stringBuilder`, shared with the caller). `completesFunc` is called once, when the loop at
    /// level 3 finds nothing pending. The loop does not start.
    static std::shared_ptr<HotFixPlayAndDown> Create(const std::string& versionFileName,
                                                     std::shared_ptr<std::string> stringBuilder,
                                                     const std::vector<HotFixFile>& hotFixFileList,
                                                     HotFixCompletes completesFunc);

    /// The scripts' failure listener: 2 = a download failed, 1 = storing a file (or a waiting
    /// callback) failed.
    void LuaPlayAndDownEvent(EventWithInt evt) { _playAndDownEvent = std::move(evt); }
    /// Sets how far the loop goes (0 to 3; others are treated as the nearest of them) and starts the
    /// loop when it is not running. Lowering the level takes effect after the current file.
    void StartPlayAndDown(int level);
    /// Starts the loop when it is not running.
    void OnPlayAndDown();
    /// `evt` is called with (Complete, bytes) once the file `name` is stored; the name jumps ahead of
    /// every other request and the loop starts when not running. A download error leaves it waiting
    /// for a later run. For a name that is not pending (already on the device, or not part of the
    /// update) `evt` is answered at once from the device's copy, else the packaged one (Error when
    /// neither can be read).
    void LoadHoxFixFile(const std::string& name, HotFixDownLoaderEvent evt);
    /// Queues a pending file as wanted soon (served at level 3 before the rest). Listed once; names
    /// that are not pending are ignored.
    void SequenceHoxFixFile(const std::string& name);
    /// Queues a pending file as wanted quietly (served from level 2). Listed once; names that are
    /// not pending are ignored.
    void SilenceHoxFixFile(const std::string& name);
    /// The file is still to be downloaded.
    bool IsHotFixFile(const std::string& name) const { return _hotFixFileList.count(name) != 0; }
    /// Nothing is pending.
    bool IsComplete() const { return _hotFixFileList.empty(); }
    /// Calls the completion if it is still set, then clears it.
    void OnCompletes();

    /// Bytes stored so far / bytes of every file given at construction.
    double Size() const { return _size; }
    double TotalSize() const { return _totalSize; }
    /// The loop is running.
    bool IsPlayAndDown() const { return _isPlayAndDown; }
    int Level() const { return _playAndDownLevel; }
    /// The file being downloaded (meaningful while a request is in flight).
    const HotFixFile& Current() const { return _hotFixFile; }

private:
    HotFixPlayAndDown(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
                      const std::vector<HotFixFile>& hotFixFileList, HotFixCompletes completesFunc);
    void Begin();
    void Step();
    const std::string* NextName();
    void OnDownLoad(HotFixEvent evt, const HotFixBytes& bytes);
    /// Stores the current file and records it; throws on any failure, leaving the file pending.
    void SaveHotFixFile(const std::vector<uint8_t>& bytes);
    void Fail(int code);
    static void Enqueue(std::deque<std::string>& list, const std::string& name);

    std::shared_ptr<std::string> _stringBuilder;
    std::string _localVersionPath;
    HotFixCompletes _completesFunc;
    HotFixFile _hotFixFile;
    std::map<std::string, HotFixFile> _hotFixFileList;
    std::map<std::string, std::vector<HotFixDownLoaderEvent>> _hotFixEvent;
    std::deque<std::string> _hotFixSequence1;
    std::deque<std::string> _hotFixSequence2;
    std::deque<std::string> _hotFixSequence3;
    std::deque<std::string> _hotFixSequence4;
    bool _isPlayAndDown = false;
    int _playAndDownLevel = 1;
    EventWithInt _playAndDownEvent;
    double _size = 0;
    double _totalSize = 0;
    std::shared_ptr<HotFixDownLoader> _loader;  // the request in flight
};

}  // namespace ardenvale
