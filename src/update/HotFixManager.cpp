/*
 * Drives the update as a chain of load callbacks: CheckVersion asks for the device list,
 * OnLocalVersion or OnPackagedBase turns the answer into _localVersion, ChooseBase settles the
 * base, and OnHttpWebVersion passes the server's list to Plan. A step goes on to the next one,
 * ends in OnLaunch, or stops at a prompt. _localFromDevice records whether _localVersion came from
 * the device's own list; Plan relies on rows when it did and hashes files when it did not.
 * _versionFileName has to be set before the other steps, which build their paths and requests from
 * it.
 */
#include "update/HotFixManager.h"

#include <exception>
#include <set>
#include <utility>

#include "common/AssetDataPath.h"
#include "common/L.h"
#include "common/ServerConfig.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Utf8.h"
#include "engine/io/Digest.h"
#include "engine/io/File.h"
#include "platform/SDKManager.h"
#include "update/HotFixPlayAndDown.h"
#include "update/HotFixWindow.h"
#include "update/HotFixWork.h"

namespace ardenvale {

namespace {

void QuitNow() {
    SDKManager::GetInstance()->MsdkApi->QuitNow();
}

/// Parses a fetched or stored list. Throws naming what is wrong: a format error, or a row name that
/// would leave the data directory.
HotFixVersion Parse(const HotFixBytes& bytes) {
    // A failed request carries null bytes; throwing here lets callers treat that like a malformed
    // list, in the same catch.
    if (!bytes) throw std::runtime_error("no bytes");
    HotFixVersion v = HotFixFormat::ReadHotFixVersion(*bytes);
    // One bad name refuses the whole list, because rows are later joined to ExtendPath() for
    // reading, hashing and deleting.
    for (const HotFixFile& f : v.ResFileByName)
        if (!IsPlainFileName(f.Name))
            throw std::runtime_error("the row name \"" + f.Name + "\" is not a plain file name");
    return v;
}

/// 32 lower-case hexadecimal digits: the names the update stores its lists and resource files under.
bool IsHashedName(const std::string& name) {
    // The length test comes with a search for any other character, so 31 digits or an upper-case
    // "A" both fail.
    return name.size() == 32 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Takes the part after the last "/": "data/abc" gives "abc", and a path without a slash comes back
// unchanged.
std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

HotFixManager* HotFixManager::Existing() {
    return kestrel::IsNull(_instance) ? nullptr : _instance;
}

// The test goes through kestrel::IsNull, so an instance the engine counts as null is replaced by a
// new one. DontDestroyOnLoad comes before the component is added, so the object already survives
// scene loads when the manager starts its work.
HotFixManager* HotFixManager::GetInstance() {
    if (!kestrel::IsNull(_instance)) return _instance;
    auto go = kestrel::GameObject::Create("HitFixManager");
    kestrel::GameObject::DontDestroyOnLoad(go);
    _instance = go->AddComponent<HotFixManager>().get();
    return _instance;
}

// Registers itself, so Existing() finds the manager even while AddComponent is still running.
HotFixManager::HotFixManager() {
    _instance = this;
}

// Clears the pointer only while it still names this object; otherwise a late destruction would
// wipe out a newer manager.
HotFixManager::~HotFixManager() {
    if (_instance == this) _instance = nullptr;
}

// Callers append "/" and a name, so trailing slashes are removed: "/data/files//" becomes
// "/data/files". The size check leaves a bare "/" as it is instead of emptying it.
std::string HotFixManager::ExtendPath() {
    std::string path = kestrel::Application::persistentDataPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

void HotFixManager::Start() {
    L::Log("HotFixManager: the update takes over");
    CheckVersion();
}

void HotFixManager::ShowStartFailure() {
    ShowFatal(L::TextId::LocalResourcesDamaged);
}

void HotFixManager::ShowFatal(L::TextId textId) {
    HotFixWindow::ShowTipsOneKey(
        L::Language(textId), [](bool) { QuitNow(); }, true);
}

// Failures are logged and not thrown, so the loops that call this go on to their next file. A file
// that does not exist is no error: rows taken from the packaged list often have no copy in the
// data directory.
void HotFixManager::DeleteExtendFile(const std::string& name) {
    if (!IsPlainFileName(name)) {
        kestrel::Debug::LogError("HotFixManager: not deleting \"" + name + "\": it is not a plain file name");
        return;
    }
    try {
        const std::string path = ExtendPath() + "/" + name;
        if (kestrel::File::Exists(path)) kestrel::File::Delete(path);
    } catch (const std::exception& e) {
        kestrel::Debug::LogError(std::string("HotFixManager: ") + e.what());
    }
}

// With hot fixing switched off, the game launches without reading any list. Otherwise the client
// version is judged before any list is loaded, since a client that is too old ends at a prompt and
// never reaches the plan.
void HotFixManager::CheckVersion() {
    if (!AssetDataPath::IsHotFix) {
        OnLaunch();
        return;
    }
    L::Log("Check HitFix!");
    // A start after a crash: writes that were cut off left temporary files, never the real ones.
    kestrel::File::RemoveAtomicLeftovers(ExtendPath());
    HotFixWindow::ShowBubbleTips(L::Language(L::TextId::CheckingVersion), false);
    // Set before the branch below, because DeleteUpdateFiles builds its paths from it.
    _versionFileName = HotFixFormat::VersionFileName();

    if (AssetDataPath::ClientVersion < ServerConfig::ClientVersion) {
        if (!AssetDataPath::HotFixPlayAndDown) DeleteUpdateFiles();
        HotFixWindow::ShowTipsOneKey(
            L::Language(L::TextId::ClientUpdateNeeded),
            [](bool) {
                kestrel::Application::OpenURL(ServerConfig::Client);
                QuitNow();
            },
            true);
        return;
    }

    // Noted before the request starts: LocalReques falls back to the package when the device has
    // no list, and the callback's bytes do not tell which of the two was read.
    _localFromDevice = kestrel::File::Exists(ExtendPath() + "/" + _versionFileName);
    HotFixDownLoader::Create(_versionFileName)
        ->Load(HotFixPathStatus::LocalReques,
               [this](HotFixEvent evt, const HotFixBytes& bytes) { OnLocalVersion(evt, bytes); });
}

// Collects names first and deletes afterwards, because the device list that supplies the names is
// itself among the files to go. Only files found in the directory listing are considered, and one
// is deleted when its name is hashed or collected; everything else stays.
void HotFixManager::DeleteUpdateFiles() {
    std::set<std::string> named = {_versionFileName, _versionFileName + kDamagedSuffix};
    const std::string listPath = ExtendPath() + "/" + _versionFileName;
    if (kestrel::File::Exists(listPath)) {
        try {
            for (const HotFixFile& f :
                 Parse(std::make_shared<const std::vector<uint8_t>>(kestrel::File::ReadAllBytes(listPath)))
                     .ResFileByName)
                named.insert(f.Name);
        } catch (const std::exception&) {
            // A list that cannot be read names nothing more; its files have hashed names.
        }
    }
    try {
        for (const std::string& path : kestrel::File::ListFiles(ExtendPath())) {
            const std::string name = FileName(path);
            if (IsHashedName(name) || named.count(name)) DeleteExtendFile(name);
        }
    } catch (const std::exception& e) {
        kestrel::Debug::LogError(std::string("HotFixManager: ") + e.what());
    }
}

// Without a device list the bytes are already the packaged list and become the base directly. With
// one, the packaged list is loaded as well, so that ChooseBase can compare the two versions.
void HotFixManager::OnLocalVersion(HotFixEvent evt, const HotFixBytes& bytes) {
    if (!_localFromDevice) return OnPackagedBase(evt, bytes);
    try {
        if (evt != HotFixEvent::Complete) throw std::runtime_error("it cannot be read");
        _localVersion = Parse(bytes);
    } catch (const std::exception& e) {
        return SetDeviceListAside(e.what());
    }
    HotFixDownLoader::Create(_versionFileName)
        ->Load(HotFixPathStatus::InSideReques,
               [this](HotFixEvent e, const HotFixBytes& b) { OnInsideVersion(e, b); });
}

// Tries to move the list, then to delete it, so that the next start does not meet the same
// unreadable file. The update goes on even if both fail, and the log line says which of them
// worked.
void HotFixManager::SetDeviceListAside(const std::string& reason) {
    const std::string path = ExtendPath() + "/" + _versionFileName;
    std::string moved = "moved aside to " + _versionFileName + kDamagedSuffix;
    try {
        kestrel::File::Move(path, path + kDamagedSuffix);
    } catch (const std::exception& moveError) {
        moved = std::string("not moved aside (") + moveError.what() + ")";
        try {
            kestrel::File::Delete(path);
            moved += ", deleted";
        } catch (const std::exception& deleteError) {
            moved += std::string(", not deleted (") + deleteError.what() + ")";
        }
    }
    kestrel::Debug::LogError("HotFixManager: the device file list is damaged (" + reason + "); " + moved +
                             "; planning from the packaged list, keeping downloaded files that are whole");
    // From here on the files in the data directory have no trusted rows: ChooseBase skips its row
    // check and Plan verifies downloads by digest.
    _localFromDevice = false;
    HotFixDownLoader::Create(_versionFileName)
        ->Load(HotFixPathStatus::InSideReques,
               [this](HotFixEvent e, const HotFixBytes& b) { OnPackagedBase(e, b); });
}

// An empty result means the prompt is already showing, so callers just return and the chain ends
// there.
std::optional<HotFixVersion> HotFixManager::ParsePackaged(HotFixEvent evt, const HotFixBytes& bytes) {
    try {
        if (evt != HotFixEvent::Complete) throw std::runtime_error("it cannot be read");
        return Parse(bytes);
    } catch (const std::exception& e) {
        kestrel::Debug::LogError(std::string("HotFixManager: the packaged file list is unreadable: ") +
                                 e.what());
        ShowFatal(L::TextId::LocalResourcesDamaged);
        return std::nullopt;
    }
}

// The packaged list is the base itself here, so _inSideVersion stays empty and ChooseBase has
// nothing to compare it with.
void HotFixManager::OnPackagedBase(HotFixEvent evt, const HotFixBytes& bytes) {
    auto parsed = ParsePackaged(evt, bytes);
    if (!parsed) return;
    _localVersion = std::move(*parsed);
    ChooseBase();
}

void HotFixManager::OnInsideVersion(HotFixEvent evt, const HotFixBytes& bytes) {
    auto parsed = ParsePackaged(evt, bytes);
    if (!parsed) return;
    _inSideVersion = std::move(*parsed);
    ChooseBase();
}

// Rebuilds the row map from the rows that still hold. Only lengths are compared, which spares
// hashing every download at each start. For a row of 1000 bytes, a file of 1000 keeps it, a file
// of 400 is deleted and its row dropped, and a missing file keeps it only if the package lists the
// same name with the same MD5.
void HotFixManager::DropRowsNotOnDevice() {
    HotFixFileMap whole;
    size_t dropped = 0;
    for (const HotFixFile& f : _localVersion.ResFileByName) {
        const int64_t length = kestrel::File::Length(ExtendPath() + "/" + f.Name);
        if (length == f.Size) {
            whole.Add(f);
            continue;
        }
        // A negative length means there is no such file. A file of the wrong size does not get
        // this second chance, since the copy in the data directory would be used before the
        // package's.
        if (length < 0 && _inSideVersion) {
            // Never downloaded: the package's copy serves when it is this very file.
            const HotFixFile* packaged = _inSideVersion->ResFileByName.Find(f.Name);
            if (packaged && packaged->MD5 == f.MD5) {
                whole.Add(f);
                continue;
            }
        }
        ++dropped;
        if (length < 0) {
            kestrel::Debug::LogWarning("HotFixManager: " + f.Name +
                                       " is listed on the device but missing; it is fetched again");
        } else {
            kestrel::Debug::LogWarning("HotFixManager: " + f.Name + " holds " + std::to_string(length) +
                                       " of its " + std::to_string(f.Size) + " bytes; it is fetched again");
            DeleteExtendFile(f.Name);
        }
    }
    // Clearing IsResFull matters as much as dropping the rows: ChooseBase would otherwise find the
    // version current and launch without fetching them.
    if (dropped == 0) return;
    _localVersion.ResFileByName = std::move(whole);
    _localVersion.IsResFull = false;
}

// The length is compared first, so a file of the wrong size is never hashed. The digest is built
// up piece by piece, without holding the whole file in memory, and a read error counts as not
// whole.
bool HotFixManager::OnDeviceWhole(const HotFixFile& file) const {
    const std::string path = ExtendPath() + "/" + file.Name;
    if (kestrel::File::Length(path) != file.Size) return false;
    try {
        kestrel::Md5Stream md5;
        kestrel::File::ReadPieces(
            path, [&](std::span<const uint8_t> piece) { md5.Update(piece.data(), piece.size()); });
        // The list may write its digest in upper case, so it is lowered before the comparison.
        return md5.Hex() == kestrel::AsciiLower(file.MD5);
    } catch (const std::exception& e) {
        kestrel::Debug::LogWarning(std::string("HotFixManager: ") + e.what());
        return false;
    }
}

// Reached once the base list, and the packaged list if it was needed, are in place. With the
// package at version 120 and the device at 118, the downloads go and the package becomes the base;
// at equal versions the device list stays.
void HotFixManager::ChooseBase() {
    if (_inSideVersion && _inSideVersion->ResVersion > _localVersion.ResVersion) {
        // The application came with newer resources than those downloaded: drop the downloads.
        for (const HotFixFile& f : _localVersion.ResFileByName)
            DeleteExtendFile(f.Name);
        DeleteExtendFile(_versionFileName);
        _localVersion = *_inSideVersion;
        _localFromDevice = false;
    }
    // Rows of the device's list name files the device holds; one deleted or cut since is fetched again.
    if (_localFromDevice) DropRowsNotOnDevice();
    const HotFixVersion& base = _localVersion;
    // Both conditions are needed: an interim list may already carry the server's version while
    // files are still outstanding.
    if (base.IsResFull && base.ResVersion == ServerConfig::ResVersion) {
        L::Log("HotFixManager: resources are current at version " + std::to_string(base.ResVersion) +
               ": nothing to download");
        return OnLaunch();
    }

    kestrel::Debug::Log("ExtendPath: " + ExtendPath());
    auto loader = HotFixDownLoader::Create(_versionFileName);
    loader->SetHttpWebVersion(std::to_string(ServerConfig::ResVersion));
    loader->Load(HotFixPathStatus::HttpWebReques,
                 [this](HotFixEvent evt, const HotFixBytes& bytes) { OnHttpWebVersion(evt, bytes); });
}

// Nothing on the device changes until the list has arrived and parsed, so both failures leave the
// installed state as it was.
void HotFixManager::OnHttpWebVersion(HotFixEvent evt, const HotFixBytes& bytes) {
    if (evt != HotFixEvent::Complete) return ShowFatal(L::TextId::VersionFileFailed);
    try {
        _httpWebVersion = Parse(bytes);
    } catch (const std::exception& e) {
        // As a list that did not arrive: nothing is touched, and the next start asks again.
        kestrel::Debug::LogError(std::string("HotFixManager: the server file list is malformed: ") +
                                 e.what());
        return ShowFatal(L::TextId::VersionFileFailed);
    }
    // The raw bytes are kept beside the parsed list, because the version file is later written
    // exactly as received.
    _hotBytes = *bytes;
    Plan(_localVersion);
}

// Sorts the server's files into kept, foreground and background. If the base has A and B, and the
// server has A unchanged, B with another MD5 and a new C, then with a device list A is kept, B's
// old file is deleted, and B and C are downloaded. `base` refers to _localVersion, which OnLaunch
// empties, so it must not be read after that call.
void HotFixManager::Plan(const HotFixVersion& base) {
    const HotFixVersion& server = _httpWebVersion;
    // Without a device list (none yet, or a damaged one set aside) the data directory may still hold
    // downloads: those that are the server's files byte for byte are kept, the rest would shadow the
    // package's copies and go.
    const bool unlisted = !_localFromDevice;
    std::set<std::string> whole;  // unlisted downloads found to be the server's files
    // Remembers files that passed, since both loops below may ask about the same one and hashing
    // reads it completely.
    auto isWhole = [&](const HotFixFile& s) {
        if (whole.count(s.Name)) return true;
        if (!OnDeviceWhole(s)) return false;
        whole.insert(s.Name);
        return true;
    };
    std::set<std::string> kept;
    std::vector<HotFixFile> found;  // whole downloads without a row, in the server list's order
    for (const HotFixFile& b : base.ResFileByName) {
        // A current row of the packaged list stays kept even when its device copy fails the check:
        // that copy is deleted and the package's own file serves.
        const HotFixFile* s = server.ResFileByName.Find(b.Name);
        const bool current = s && s->MD5 == b.MD5;
        if (current) kept.insert(b.Name);
        if (current && !unlisted) continue;
        if (unlisted && s && isWhole(*s)) continue;
        DeleteExtendFile(b.Name);
    }

    std::vector<HotFixFile> foreground;
    _playAndDownFiles.clear();
    for (const HotFixFile& s : server.ResFileByName) {
        if (kept.count(s.Name)) continue;
        if (unlisted && isWhole(s)) {
            kept.insert(s.Name);
            found.push_back(s);
            continue;
        }
        // Files marked Local must be there before the game starts. The others may wait, but only
        // when playing while downloading is switched on; when it is off, everything goes to the
        // foreground.
        if (AssetDataPath::HotFixPlayAndDown && !s.Local)
            _playAndDownFiles.push_back(s);
        else
            foreground.push_back(s);
    }

    auto bytes = [](const std::vector<HotFixFile>& files) {
        double total = 0;
        for (const HotFixFile& f : files)
            total += static_cast<double>(f.Size);
        return GetSizeString(total);
    };
    L::Log("HotFixManager: update plan from version " + std::to_string(base.ResVersion) + " to " +
           std::to_string(server.ResVersion) + ": " + std::to_string(foreground.size()) + " files (" +
           bytes(foreground) + ") before the game, " + std::to_string(_playAndDownFiles.size()) + " files (" +
           bytes(_playAndDownFiles) + ") in the background, " + std::to_string(kept.size()) + " kept");

    // Held by shared pointer because the foreground and background downloads are both given this
    // same text.
    _stringBuilder = std::make_shared<std::string>(HotFixFormat::HeaderLine(server.ResVersion, false));
    for (const HotFixFile& b : base.ResFileByName)
        if (kept.count(b.Name)) _stringBuilder->append(HotFixFormat::RowLine(b, false));
    for (const HotFixFile& f : found)
        _stringBuilder->append(HotFixFormat::RowLine(f, false));

    // With nothing left to download, the server's list can be saved at once; with background
    // files, their completion saves it. If saving fails, the disk prompt is showing and the game
    // is not launched.
    if (foreground.empty()) {
        if (_playAndDownFiles.empty()) {
            if (!SaveNewVersion()) return;
        } else {
            CreateHotFixPlayAndDown();
        }
        OnLaunch();
        return;
    }
    kestrel::Debug::Log("Start HitFix!");
    _creatingWork = true;
    _completedInCreate = false;
    // OnForegroundComplete uses _hotFixWork, which is assigned only after Create returns. A
    // completion that arrives earlier therefore just sets the flag, and the check below runs it
    // once.
    _hotFixWork = HotFixWork::Create(_versionFileName, _stringBuilder, std::move(foreground), [this] {
        if (_creatingWork)
            _completedInCreate = true;
        else
            OnForegroundComplete();
    });
    _creatingWork = false;
    if (std::exchange(_completedInCreate, false)) OnForegroundComplete();
}

void HotFixManager::OnForegroundComplete() {
    kestrel::Debug::Log("End HitFix!");
    if (_playAndDownFiles.empty()) {
        // The server's list lands behind the download's flush, on its writer, while the game starts.
        _hotFixWork->SaveVersion(std::move(_hotBytes));
        // A moved-from vector has no guaranteed content, so it is cleared explicitly.
        _hotBytes.clear();
        _hotBytes.shrink_to_fit();
    } else {
        _hotFixWork->FinishWrites();  // the background download writes the same list next
        CreateHotFixPlayAndDown();
    }
    OnLaunch();
}

void HotFixManager::CreateHotFixPlayAndDown() {
    kestrel::Debug::Log("Start HotFixPlayAndDown!");
    _hotFixPlayAndDown =
        HotFixPlayAndDown::Create(_versionFileName, _stringBuilder, _playAndDownFiles, [this] {
            if (SaveNewVersion()) kestrel::Debug::Log("End HotFixPlayAndDown!");
        });
}

// The write comes first: if it fails, the background download and the bytes are still in place.
// Clearing alone would keep the vector's capacity, hence the shrink.
bool HotFixManager::SaveNewVersion() {
    try {
        kestrel::File::WriteAllBytesAtomic(ExtendPath() + "/" + _versionFileName, _hotBytes);
    } catch (const std::exception& e) {
        kestrel::Debug::LogError(std::string("HotFixManager: cannot save the version file: ") + e.what());
        ShowFatal(L::TextId::DiskFull);
        return false;
    }
    _hotFixPlayAndDown.reset();
    _hotBytes.clear();
    _hotBytes.shrink_to_fit();
    return true;
}

// The common end of every path that lets the game start. The lists are released here because
// planning is over, while _hotFixPlayAndDown and _playAndDownFiles stay for the scripts.
void HotFixManager::OnLaunch() {
    _localVersion = HotFixVersion{};
    _inSideVersion.reset();
    _httpWebVersion = HotFixVersion{};
    HotFixWindow::SetdownloadSpeedTxt("");
    HotFixWindow::ShowBubbleTips(L::Language(L::TextId::StartingWorld), false);
    // Set before the hand-over, so code run by the script host already sees launched() as true.
    _launched = true;
    L::Log("HotFixManager.OnLaunch: handing over to the script host");
    // Calls a copy, so replacing StartScriptHost during the call does not destroy the function
    // being run.
    if (auto start = StartScriptHost)
        start();
    else
        kestrel::Debug::LogWarning("HotFixManager.OnLaunch: no script host is registered to start");
}

// With no background download (none planned, or it has completed) nothing is pending.
void HotFixManager::LuaPlayAndDownEvent(EventWithInt evt) {
    if (_hotFixPlayAndDown) _hotFixPlayAndDown->LuaPlayAndDownEvent(std::move(evt));
}
void HotFixManager::StartPlayAndDown(int level) {
    // The local copy keeps the download alive through the call, even if its completion runs
    // meanwhile and SaveNewVersion resets the member.
    if (auto down = _hotFixPlayAndDown) down->StartPlayAndDown(level);
}
bool HotFixManager::IsHotFixFile(const std::string& path) const {
    return _hotFixPlayAndDown && _hotFixPlayAndDown->IsHotFixFile(path);
}
void HotFixManager::LoadHoxFixFile(const std::string& name, HotFixDownLoaderEvent evt) {
    // Holds its own reference for the same reason as StartPlayAndDown. With no background
    // download, `evt` is dropped uncalled, so a caller should ask IsHotFixFile first.
    if (auto down = _hotFixPlayAndDown) down->LoadHoxFixFile(name, std::move(evt));
}
void HotFixManager::SequenceHoxFixFile(const std::string& name, bool sequence) {
    if (!_hotFixPlayAndDown) return;
    if (sequence)
        _hotFixPlayAndDown->SequenceHoxFixFile(name);
    else
        _hotFixPlayAndDown->SilenceHoxFixFile(name);
}
bool HotFixManager::IsHoxFixComplete() const {
    // No download counts as complete, so scripts that wait on this do not hang when nothing was
    // planned.
    return !_hotFixPlayAndDown || _hotFixPlayAndDown->IsComplete();
}
double HotFixManager::HoxFixSize() const {
    return _hotFixPlayAndDown ? _hotFixPlayAndDown->Size() : 0;
}
double HotFixManager::HoxFixTotalSize() const {
    return _hotFixPlayAndDown ? _hotFixPlayAndDown->TotalSize() : 0;
}
bool HotFixManager::IsHoxFixPlayAndDown() const {
    return _hotFixPlayAndDown && _hotFixPlayAndDown->IsPlayAndDown();
}

}  // namespace ardenvale
