#pragma once
// The update manager: on its first frame compares the device's, the package's and the resource
// server's file lists, deletes what changed, downloads what the game needs before it starts
// (HotFixWork), keeps what may follow while playing for the background download, saves the server's
// list once everything is on the device, and then starts the script host.
//
// Created by the launch once the server configuration is known (GetInstance); lives on the scene
// object "HitFixManager", which survives scene loads, for the whole process. Its object also runs
// every request routine of the update. Thread: main.
//
// Damaged data ends playing or at a prompt, never in a silent stop: a device list that cannot be
// read is moved aside (kDamagedSuffix) and the plan starts from the packaged list, keeping the
// downloads that are still the server's files byte for byte; a malformed server list is a failed
// fetch (its prompt; the next start asks again); a malformed packaged list is the damaged-resources
// prompt. Rows kept from the device list are checked for their file's presence and size at every
// start, and one that vanished or was cut is fetched again.
//
// Background download: the files planned for it (PlayAndDownFiles()) go to a HotFixPlayAndDown,
// created stopped once the game may start; the scripts run it through the operations below. Its
// completion saves the server's list and drops it. With none (not planned, or completed), those
// operations answer "complete, nothing pending, sizes 0".

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Events.h"
#include "common/L.h"
#include "engine/core/Behaviour.h"
#include "update/HotFixDownLoader.h"
#include "update/HotFixVersion.h"

namespace ardenvale {

class HotFixWork;
class HotFixPlayAndDown;

class HotFixManager : public kestrel::Behaviour {
public:
    /// The manager, created on first use together with its surviving scene object.
    static HotFixManager* GetInstance();
    /// The manager when there is one (null otherwise); never creates it, since a new manager starts
    /// the update.
    static HotFixManager* Existing();
    HotFixManager();
    ~HotFixManager() override;

    /// Starts the script host once the update is through. Set by the script host's module; when
    /// empty, the hand-over is only logged.
    static inline std::function<void()> StartScriptHost;

    /// The device's writable data directory (a plain path without trailing "/").
    static std::string ExtendPath();

    /// Added to the version file's name when a damaged device list is set aside (kept for diagnosis).
    static constexpr const char* kDamagedSuffix = ".damaged";

    // Operations for the scripts and the bundle loader; they go to the background download and, with
    // none, answer as noted.
    void LuaPlayAndDownEvent(EventWithInt evt);                               // none: nothing
    void StartPlayAndDown(int level);                                         // none: nothing
    bool IsHotFixFile(const std::string& path) const;                         // none: false
    void LoadHoxFixFile(const std::string& name, HotFixDownLoaderEvent evt);  // none: never called back
    void SequenceHoxFixFile(const std::string& name, bool sequence);          // none: nothing
    bool IsHoxFixComplete() const;                                            // none: true
    double HoxFixSize() const;                                                // none: 0
    double HoxFixTotalSize() const;                                           // none: 0
    bool IsHoxFixPlayAndDown() const;                                         // none: false
    static std::string GetSizeString(double size) { return HotFixFormat::GetSizeString(size); }

    static HotFixVersion ReadHotFixVersion(const std::vector<uint8_t>& bytes) {
        return HotFixFormat::ReadHotFixVersion(bytes);
    }
    /// Writes the server's list as received to the device's version file (replacing it whole), then
    /// drops the background download and the kept bytes. A write failure shows the disk-space prompt
    /// and returns false.
    bool SaveNewVersion();
    /// Clears the lists, empties the speed line, shows the start-up status and starts the script host.
    void OnLaunch();
    /// The game could not start on the resources at hand (a script bundle that cannot be opened, a
    /// script package that fails to start): the damaged-resources prompt, whose button quits. A
    /// damaged download has been removed by then, so the next start fetches it again.
    static void ShowStartFailure();

    /// Files the plan left for the background download, in the server list's order.
    const std::vector<HotFixFile>& PlayAndDownFiles() const { return _playAndDownFiles; }
    /// The interim device list shared with the downloads (null before the plan).
    const std::shared_ptr<std::string>& InterimText() const { return _stringBuilder; }
    /// The background download, from the plan until it completes; null otherwise.
    const std::shared_ptr<HotFixPlayAndDown>& PlayAndDown() const { return _hotFixPlayAndDown; }
    /// The foreground download while it runs.
    const std::shared_ptr<HotFixWork>& Work() const { return _hotFixWork; }
    /// OnLaunch has run.
    bool launched() const { return _launched; }

    void Start() override;

private:
    void CheckVersion();
    /// A too-old client: removes the update's lists and resource files (every hashed name, the rows of
    /// the device list and the damaged list set aside), nothing else of the data directory.
    void DeleteUpdateFiles();
    void OnLocalVersion(HotFixEvent evt, const HotFixBytes& bytes);
    /// The device's list cannot be read: logs why, moves it aside and goes on from the packaged list.
    void SetDeviceListAside(const std::string& reason);
    /// The packaged list, or none after the damaged-resources prompt.
    std::optional<HotFixVersion> ParsePackaged(HotFixEvent evt, const HotFixBytes& bytes);
    void OnPackagedBase(HotFixEvent evt, const HotFixBytes& bytes);
    void OnInsideVersion(HotFixEvent evt, const HotFixBytes& bytes);
    /// Drops the device list's rows whose file is missing (and not the package's copy) or has another
    /// size, so the plan fetches them again.
    void DropRowsNotOnDevice();
    /// The data directory holds `file` with its size and digest.
    bool OnDeviceWhole(const HotFixFile& file) const;
    void ChooseBase();
    void OnHttpWebVersion(HotFixEvent evt, const HotFixBytes& bytes);
    void Plan(const HotFixVersion& base);
    /// Creates the background download from the background list and the interim text.
    void CreateHotFixPlayAndDown();
    void OnForegroundComplete();
    void DeleteExtendFile(const std::string& name);
    static void ShowFatal(L::TextId textId);

    static inline HotFixManager* _instance = nullptr;

    std::shared_ptr<HotFixPlayAndDown> _hotFixPlayAndDown;
    std::string _versionFileName;
    HotFixVersion _localVersion;
    std::optional<HotFixVersion> _inSideVersion;
    HotFixVersion _httpWebVersion;
    std::vector<uint8_t> _hotBytes;

    bool _localFromDevice = false;
    std::shared_ptr<std::string> _stringBuilder;
    std::vector<HotFixFile> _playAndDownFiles;
    std::shared_ptr<HotFixWork> _hotFixWork;
    // The download may finish inside its Create (its transfer threads can fetch and write a few small
    // files that fast): its completion then waits until Create has returned the download.
    bool _creatingWork = false;
    bool _completedInCreate = false;
    bool _launched = false;
};

}  // namespace ardenvale
