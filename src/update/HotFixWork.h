#pragma once
// The foreground download: fetches the listed files from the resource server before the game
// starts, drives the update window's progress bar, status and speed lines, reports progress to the
// platform SDK and asks the player before downloading on a mobile network and before retrying a
// failed file.
//
// Each file is requested as "<Resource>/<Name>_<MD5>", capped at its listed size (a longer answer
// is stopped and fails), checked against its MD5 while it arrives, and saved whole under its name in
// the device's data directory; a file larger than StreamBytes is written to a hidden temporary file
// beside it as it arrives (never held in memory) and renamed into place in its turn, through the same
// writer. Then the row is appended to the shared interim list and the whole list replaces the
// device's version file.
//
// The download runs at the network's pace, not the frames': a finished, checked file is handed to
// the writer on the transfer thread that received it, and the next requests are started there too.
// Files are handed to the writer strictly in list order: one that arrives before its turn waits (in
// memory, or in its temporary file) until the files before it are handed over. The requests of the
// next files are on the wire while earlier ones arrive and are saved; how far the download runs
// ahead is measured in bytes of files requested and not yet saved, sized to the measured rate times
// the measured round trip (twice that, between WindowFloorBytes and PrefetchBytes), with at most
// RequestsInFlight requests at once and, within PrefetchBytes, always enough of them to keep the
// transfer loop's connections busy. The frame only takes in what was saved (the rows of the interim
// list, the progress, the SDK report) and answers failures with prompts.
//
// Both writes replace their file atomically (temporary file, then rename) on a background writer
// that keeps their order, so a stop at any moment leaves a version file that names only files that
// are whole on the device, and the next start fetches only the rest. The version file is written as
// files are handed over, at most every ListInterval seconds of real time (the first time
// ListInterval after the start; a frame writes it when files stopped arriving meanwhile), always
// when the list is done or a prompt stops it, and when the download is dropped: rewriting the whole growing
// list after each of thousands of small files would cost more than fetching them, and every write waits for
// the disk to flush what it names. Before each write of the version file the files it names are flushed to
// the disk (File::SyncFiles, one flush for the batch), so a power cut cannot leave it naming a file
// whose bytes never reached the disk. The download completes once every file is written; the last
// flush goes on while the game starts.
//
// A failed file is asked for again: after the player's "yes" at the retry prompt or, when prompts
// answer themselves (IsHotfixNow), silently after a pause that doubles from RetryDelay up to
// RetryDelayMax; every SilentRetries-th failure in a row of one file shows the retry prompt anyway,
// so a server that keeps failing is neither hammered nor waited on without a word. While a failed
// file waits for its retry nothing new is asked for; files fetched ahead of it keep what arrived
// intact and wait in their slots, and a file that failed ahead of its turn is asked for again when
// its turn comes.
//
// Lifetime: owned by its creator (the update manager); prompts and requests hold it weakly, so
// dropping it cancels what is left (what was saved is listed). Thread: main; the transfer threads
// touch only the download's pipeline, under its lock.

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
    /// Cancels the requests still running and lists what was saved.
    ~HotFixWork();

    /// Requests running at most (the head file's included); 1 downloads one file at a time.
    static int RequestsInFlight;
    /// Bytes of requested files not yet saved, at most, beyond the head file: the cap of the window
    /// (0: nothing is fetched ahead). Files held in memory take no more than this.
    static int64_t PrefetchBytes;
    /// The window's floor, in bytes, before the rate and the round trip are known and on a fast,
    /// near network; PrefetchBytes caps it.
    static int64_t WindowFloorBytes;
    /// Bytes a second the download may ask for at most (0, the default: no cap), for a client that
    /// leaves the network to others or a test that stands in for a slow one; requests beyond it
    /// wait for the next frame or finished file.
    static int64_t MaxBytesPerSecond;
    /// Files larger than this many bytes go to their temporary file as they arrive.
    static int64_t StreamBytes;
    /// Seconds between two writes of the version file while files keep arriving.
    static float ListInterval;
    /// Failures in a row of one file after which the retry prompt shows even when prompts answer
    /// themselves (the silent retries before it wait RetryDelay, doubling up to RetryDelayMax).
    static int SilentRetries;
    static float RetryDelay;
    static float RetryDelayMax;

    /// Lets the download go on (after a retry pause or the player's answer) and shows the progress;
    /// completes at once when nothing is left.
    void Load();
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
    /// Files still to download (saved files leave it at the next frame), the current one first.
    const std::deque<HotFixFile>& pending() const { return _hotFixFileList; }
    /// Failures in a row of the current head file.
    int failures() const { return _failures; }
    /// How many bytes the download now lets run ahead of the file whose turn it is.
    int64_t requestWindow() const;

private:
    struct Pipeline;
    struct Saved;

    HotFixWork(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
               std::vector<HotFixFile> hotFixFileList, HotFixCompletes completesFunc);
    void Begin();
    static void Quit();
    /// Takes in what the pipeline saved, fails or finished; then shows the progress. Once a frame
    /// while the download runs, and from Load().
    void Update();
    /// Adds the rows of files the pipeline handed to the writer to the interim list, in order, and
    /// counts them (reporting each to the SDK when `report`).
    void TakeSaved(std::vector<Saved> saved, bool report);
    /// A failure of the head file: a silent retry after a pause, or the retry prompt.
    void OnHeadFailed();
    static kestrel::Routine RetryLater(std::weak_ptr<HotFixWork> weak, float seconds);
    static kestrel::Routine Drive(std::weak_ptr<HotFixWork> weak);
    /// Queues the write of the version file when it is behind and `force` is set or ListInterval
    /// passed since the last one.
    void WriteVersionFile(bool force);
    /// True (logged once) when a queued write failed.
    bool WritesFailed();
    static kestrel::Routine ReportLateFailure(std::weak_ptr<HotFixWork> weak);
    static const size_t kWriteBacklog;  // bytes queued for the disk beyond the window, at most
    void ShowDiskSpacePrompt();
    void ShowProgress();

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
    bool _loading = false;   // inside Update(): a Load() from a prompt answered at once waits a frame
    bool _driving = false;   // the per-frame routine runs
    bool _resuming = false;  // inside Load(): a failure of the requests it started waits a frame
    bool _stopped = false;   // completed, or stopped at the disk-space prompt
    bool _held = false;      // a retry pause or the retry prompt: nothing new is asked
    int _failures = 0;       // failures in a row of the head file
    bool _writeFailureLogged = false;
    std::unique_ptr<kestrel::FileWriteQueue> _writes;     // files and lists, in order, off the main thread
    std::shared_ptr<Pipeline> _pipeline;                  // the requests and the hand-over to _writes
    size_t _listStart;                                    // length of the interim list before this download
    uint64_t _lastFileWrite = 0;                          // the write operation of the last saved file
    std::vector<std::pair<uint64_t, size_t>> _savedRows;  // write operation, list length with its row
};

}  // namespace ardenvale
