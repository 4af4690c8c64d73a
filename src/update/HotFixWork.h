#pragma once
// The foreground download: fetches the listed files from the resource server one after another
// before the game starts, drives the update window's progress bar, status and speed lines, reports
// progress to the platform SDK and asks the player before downloading on a mobile network and
// before retrying a failed file.
//
// Each file is requested as "<Resource>/<Name>_<MD5>", checked against its MD5, and saved whole
// under its name in the device's data directory; then the row is appended to the shared interim
// list and the whole list replaces the device's version file. Both writes replace their file
// atomically, so a stop at any moment leaves a version file that names exactly the files that are
// on the device, and the next start fetches only the rest.
//
// Lifetime: owned by its creator (the update manager); prompts and requests hold it weakly, so
// dropping it cancels what is left. Thread: main.

#include <deque>
#include <memory>
#include <string>
#include <vector>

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

    /// Shows the progress, then requests the head file, or completes when none is left.
    void Load();
    /// The result of the head file's request.
    void HotFixDownLoaderEvent(HotFixEvent evt, const HotFixBytes& bytes);
    /// Saves the head file and rewrites the device's version file. Throws on any failure.
    void SaveHotFixFile(const std::vector<uint8_t>& bytes);
    /// Reports progress to the platform SDK, at most once a second.
    void SendSDKDownLoad();
    /// Hides the progress bar and calls the completion.
    void OnCompletes();

    double downloadedSize() const { return _size; }
    double totalSize() const { return _totalSizeNum; }
    /// Files still to download, the current one first.
    const std::deque<HotFixFile>& pending() const { return _hotFixFileList; }

private:
    HotFixWork(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
               std::vector<HotFixFile> hotFixFileList, HotFixCompletes completesFunc);
    void Begin();
    static void Quit();

    std::shared_ptr<std::string> _stringBuilder;
    std::string _localVersionPath;
    std::deque<HotFixFile> _hotFixFileList;
    HotFixCompletes _completesFunc;
    HotFixFile _hotFixFile;
    double _size = 0;
    std::string _totalSize;
    double _totalSizeNum = 0;
    float lastSendTimer = 0;
    double lastDownSize = 0;
    float _lastSendTimer = 0;
    double _lastDownSize = 0;
    std::shared_ptr<HotFixDownLoader> _loader;  // the request in flight
};

}  // namespace ardenvale
