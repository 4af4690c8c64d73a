#pragma once
// The foreground download: fetches the listed files from the resource server before the game
// starts, drives the update window's progress bar, status and speed lines, reports progress to the
// platform SDK and asks the player before downloading on a mobile network and before retrying a
// failed file.
//
// Each file is requested as "<Resource>/<Name>_<MD5>", capped at its listed size (a longer answer
// is stopped and fails), checked against its MD5, and saved whole under its name in the device's
// data directory; a file larger than StreamBytes is written to a hidden temporary file beside it as
// it arrives (never held in memory) and renamed into place in its turn, through the same writer.
// Then the row is appended to the shared interim list and the whole list replaces the device's
// version file. Files are saved strictly in list
// order, one after another; the requests of the next few files are already on the wire while
// earlier ones are saved (at most RequestsInFlight requests and PrefetchBytes of files not yet
// saved), so small files do not wait for one round trip each.
//
// Both writes replace their file atomically (temporary file, then rename) on a background writer
// that keeps their order, so a stop at any moment leaves a version file that names only files that
// are whole on the device, and the next start fetches only the rest. The version file is written at
// the end of a frame in which files were saved, at most every ListInterval seconds while files keep
// arriving (the first time ListInterval after the start), and always when the list is done or a
// prompt stops it: rewriting the whole growing list after each of thousands of small files would
// cost more than fetching them, and every write waits for the disk to flush what it names. Before each write of
// the version file the files it names are flushed to the disk (File::SyncFiles, one flush for the
// batch), so a power cut cannot leave it naming a file whose bytes never reached the disk. The
// download completes once every file is written; the last flush goes on while the game starts.
//
// A failed file is asked for again: after the player's "yes" at the retry prompt or, when prompts
// answer themselves (IsHotfixNow), silently after a pause that doubles from RetryDelay up to
// RetryDelayMax; every SilentRetries-th failure in a row of one file shows the retry prompt anyway,
// so a server that keeps failing is neither hammered nor waited on without a word. Files fetched
// ahead of a failing one keep what arrived intact and wait in their slots; a file that failed ahead
// of its turn is asked for again when its turn comes.
//
// Lifetime: owned by its creator (the update manager); prompts and requests hold it weakly, so
// dropping it cancels what is left. Thread: main.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/FileWriteQueue.h"
#include "update/HotFixDownLoader.h"
#include "update/HotFixVersion.h"

namespace ardenvale {

class HotFixWork : public std::enable_shared_from_this<HotFixWork> {
public:
    /// Takes over `hotFixFileList` and starts: at once on a local-area network (or on channel 5 with
    /// the server flags set), otherwise after the player agrees to download the total size ("no"
    /// quits). `stringBuilder` is the interim device list, shared with the caller, which the download
    /// appends to. `completesFunc` is called once the list is empty.
    static std::shared_ptr<HotFixWork> Create(const std::string& versionFileName,
                                              std::shared_ptr<std::string> stringBuilder,
                                              std::vector<HotFixFile> hotFixFileList,
                                              HotFixCompletes completesFunc);

    /// Requests running at most (the head file's included); 1 downloads one file at a time. The
    /// transfer loop keeps a few connections to the server and starts each queued request as soon as
    /// one is free, so this is how far the download runs ahead of the frames.
    static int RequestsInFlight;
    /// Bytes of requested files not yet saved, at most, beyond the head file: large files are not
    /// fetched ahead.
    static int64_t PrefetchBytes;
    /// Files larger than this many bytes go to their temporary file as they arrive.
    static int64_t StreamBytes;
    /// Seconds between two writes of the version file while files keep arriving.
    static float ListInterval;
    /// Failures in a row of one file after which the retry prompt shows even when prompts answer
    /// themselves (the silent retries before it wait RetryDelay, doubling up to RetryDelayMax).
    static int SilentRetries;
    static float RetryDelay;
    static float RetryDelayMax;

    /// Saves the files whose results are in, in order; then shows the progress once and makes sure
    /// the head file and the next ones are requested, or completes when none is left.
    void Load();
    /// The result of the head file's request: saves it and goes on with Load(); a failure prompts.
    void HotFixDownLoaderEvent(HotFixEvent evt, const HotFixBytes& bytes);
    /// Saves the head file (through the write queue: it is on the disk once the queue reaches it)
    /// and adds its row to the interim list, written to the version file after it. Throws for a
    /// name that is not a plain file name; a failed write shows the disk-space prompt.
    /// `streamedFile`: the file's bytes are already whole in that temporary file (`bytes` is empty),
    /// which is renamed into place in the writer's order.
    void SaveHotFixFile(const HotFixBytes& bytes, const std::string& streamedFile = {});
    /// Reports progress to the platform SDK, at most once a second.
    void SendSDKDownLoad();
    /// Hides the progress bar and calls the completion.
    void OnCompletes();
    /// After the completion: writes `bytes` (the server's list) as the device's version file once
    /// the saved files are flushed to the disk, on the download's writer; the caller goes on at once.
    /// A failure is logged (the next start finds the interim list and checks again).
    void SaveVersion(std::vector<uint8_t> bytes);
    /// Blocks until every write of the download, its flush included, is done.
    void FinishWrites();

    double downloadedSize() const { return _size; }
    double totalSize() const { return _totalSizeNum; }
    /// Files still to download, the current one first.
    const std::deque<HotFixFile>& pending() const { return _hotFixFileList; }
    /// Failures in a row of the current head file.
    int failures() const { return _failures; }

private:
    /// One upcoming file's request; slot i belongs to _hotFixFileList[i].
    struct Slot {
        Slot() = default;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        /// A received file that nobody saved is removed.
        ~Slot() { Reset(); }
        /// Back to "not requested", removing a received file that was not saved.
        void Reset();
        std::shared_ptr<HotFixDownLoader> loader;
        bool requested = false;  // false: asked for when it is the head (and not held)
        bool done = false;
        HotFixEvent evt = HotFixEvent::Error;
        HotFixBytes bytes;
        std::string streamedFile;  // where the body arrives, for a large file; cleared once saved
    };

    HotFixWork(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
               std::vector<HotFixFile> hotFixFileList, HotFixCompletes completesFunc);
    void Begin();
    static void Quit();
    /// Saves the head file's result (its slot still first in _slots); false when a retry pause or a
    /// prompt stopped the download.
    bool Commit(HotFixEvent evt, const HotFixBytes& bytes);
    /// A failure of the head file: a silent retry after a pause, or the retry prompt.
    void OnHeadFailed();
    static kestrel::Routine RetryLater(std::weak_ptr<HotFixWork> weak, float seconds);
    void Request(size_t index);
    /// Queues the write of the version file when it is behind and `force` is set; otherwise
    /// schedules it for the end of the frame (or ListInterval after the last one).
    void WriteVersionFile(bool force);
    /// True (logged once) when a queued write failed.
    bool WritesFailed();
    void WaitForWrites(bool all);
    /// True when every file is written (`all`) or the queue is down to the backlog the download
    /// allows, or the writes stopped on a failure.
    bool WritesCaughtUp(bool all) const;
    static kestrel::Routine LoadOnceWritten(std::weak_ptr<HotFixWork> weak, bool all);
    static kestrel::Routine ReportLateFailure(std::weak_ptr<HotFixWork> weak);
    /// Writes the version file at the end of this frame, after every file saved in it, or once
    /// ListInterval passed since the last write.
    static kestrel::Routine WriteVersionFileLater(std::weak_ptr<HotFixWork> weak);
    static const size_t kWriteBacklog;  // bytes queued for the disk beyond PrefetchBytes, at most
    void ShowDiskSpacePrompt();
    void ShowProgress();
    void RequestAhead();
    void OnSlotDone(const std::shared_ptr<Slot>& slot, HotFixEvent evt, const HotFixBytes& bytes);

    std::shared_ptr<std::string> _stringBuilder;
    std::string _localVersionPath;
    std::deque<HotFixFile> _hotFixFileList;
    HotFixCompletes _completesFunc;
    HotFixFile _hotFixFile;
    double _size = 0;
    std::string _totalSize;
    double _totalSizeNum = 0;
    double _loggedSize = -1;  // progress last written to the log
    float lastSendTimer = 0;
    double lastDownSize = 0;
    float _lastSendTimer = 0;
    double _lastDownSize = 0;
    std::deque<std::shared_ptr<Slot>> _slots;  // requests of the head and the files after it
    bool _loading = false;                     // inside Load(): results are taken there
    bool _listBehind = false;                  // rows added since the version file was written
    bool _writeScheduled = false;              // a later write of the version file is pending
    bool _waitingForWrites = false;            // a routine resumes Load() once the writes caught up
    bool _held = false;                        // a retry pause or the retry prompt: nothing new is asked
    int _failures = 0;                         // failures in a row of the head file
    float _lastListWrite = 0;
    bool _writeFailureLogged = false;
    std::unique_ptr<kestrel::FileWriteQueue> _writes;  // files and lists, in order, off the main thread
    size_t _listStart;                                 // length of the interim list before this download
    uint64_t _lastFileWrite = 0;                       // the write operation of the last saved file
    std::vector<std::pair<uint64_t, size_t>> _savedRows;  // write operation, list length with its row
};

}  // namespace ardenvale
