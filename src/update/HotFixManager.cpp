/*
 * Runs the update as a chain of callbacks in which each list request starts the next step: the
 * device's or packaged list, the packaged one again when the first came from the device, then the
 * server's list and the plan made from it. The parsed lists stay in members until OnLaunch clears
 * them, while the server list's raw bytes stay until they are written as the device's version
 * file. That write comes last, because the list claims that its files are present; until then an
 * interim text names the kept and stored files. A step that fails fatally returns without reaching
 * OnLaunch.
 */
#include "update/HotFixManager.h"

#include <exception>
#include <set>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/io/File.h"
#include "launch/AssetDataPath.h"
#include "launch/L.h"
#include "launch/ServerConfig.h"
#include "platform/SDKManager.h"
#include "update/HotFixPlayAndDown.h"
#include "update/HotFixWindow.h"
#include "update/HotFixWork.h"

namespace ardenvale {

namespace {

void QuitNow() {
    SDKManager::GetInstance()->MsdkApi->QuitNow();
}

/// Parses a fetched or stored list; a malformed one is logged naming the list and gives nothing.
std::optional<HotFixVersion> Parse(const HotFixBytes& bytes, const char* which) {
    try {
        HotFixVersion v = HotFixFormat::ReadHotFixVersion(*bytes);
        // Row names later become paths for deleting and storing, so one bad name rejects the whole
        // list. The throw lands in the catch below and is handled like a parse error.
        for (const HotFixFile& f : v.ResFileByName)
            if (!IsPlainFileName(f.Name))
                throw std::runtime_error("the row name \"" + f.Name + "\" is not a plain file name");
        return v;
    } catch (const std::exception& e) {
        kestrel::Debug::LogError(std::string("HotFixManager: the ") + which +
                                 " file list is malformed, the update stops: " + e.what());
        return std::nullopt;
    }
}

}  // namespace

HotFixManager* HotFixManager::Existing() {
    return kestrel::IsNull(_instance) ? nullptr : _instance;
}

HotFixManager* HotFixManager::GetInstance() {
    if (!kestrel::IsNull(_instance)) return _instance;
    auto go = kestrel::GameObject::Create("HitFixManager");
    kestrel::GameObject::DontDestroyOnLoad(go);
    _instance = go->AddComponent<HotFixManager>().get();
    return _instance;
}

HotFixManager::HotFixManager() {
    // _instance is thus set before AddComponent returns to GetInstance, and a manager added in
    // some other way registers itself too.
    _instance = this;
}

HotFixManager::~HotFixManager() {
    // Only the registered manager clears the pointer, so destroying an older one does not
    // unregister its successor.
    if (_instance == this) _instance = nullptr;
}

std::string HotFixManager::ExtendPath() {
    std::string path = kestrel::Application::persistentDataPath;
    // Callers append "/" and a name, so trailing slashes are cut: "/data/files//" becomes
    // "/data/files". The size check keeps a lone "/" and leaves an empty path alone.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

void HotFixManager::Start() {
    L::Log("HotFixManager: the update takes over");
    CheckVersion();
}

// Text 7 goes with a local or packaged list that could not be read, 6 with the server's list and 8
// with a failed save. Callers return right after it, so the prompt's button, which quits, is the
// way out.
void HotFixManager::ShowFatal(int textId) {
    HotFixWindow::ShowTipsOneKey(
        L::Language(textId), [](bool) { QuitNow(); }, true);
}

void HotFixManager::DeleteExtendFile(const std::string& name) {
    if (!IsPlainFileName(name)) {
        kestrel::Debug::LogError("HotFixManager: not deleting \"" + name + "\": it is not a plain file name");
        return;
    }
    // A failed deletion is logged and swallowed, so the loops over list rows in ChooseBase and
    // Plan go on with the next file.
    try {
        const std::string path = ExtendPath() + "/" + name;
        if (kestrel::File::Exists(path)) kestrel::File::Delete(path);
    } catch (const std::exception& e) {
        kestrel::Debug::LogError(std::string("HotFixManager: ") + e.what());
    }
}

void HotFixManager::CheckVersion() {
    // With updating switched off nothing is read, deleted or requested, and the game starts at
    // once.
    if (!AssetDataPath::IsHotFix) {
        OnLaunch();
        return;
    }
    L::Log("Check HitFix!");
    // A start after a crash: writes that were cut off left temporary files, never the real ones.
    kestrel::File::RemoveAtomicLeftovers(ExtendPath());
    HotFixWindow::ShowBubbleTips(L::Language(3), false);
    _versionFileName = HotFixFormat::VersionFileName();

    // An application older than the configured client version goes no further: no list is loaded,
    // and the button opens the client's address and quits.
    if (AssetDataPath::ClientVersion < ServerConfig::ClientVersion) {
        // Unlike the other deletions, this one takes every file that ListFiles returns, whether or
        // not a list names it. An exception ends the loop, and the prompt is still shown.
        if (!AssetDataPath::HotFixPlayAndDown) {
            try {
                for (const std::string& file : kestrel::File::ListFiles(ExtendPath()))
                    kestrel::File::Delete(file);
            } catch (const std::exception& e) {
                kestrel::Debug::LogError(std::string("HotFixManager: ") + e.what());
            }
        }
        HotFixWindow::ShowTipsOneKey(
            L::Language(5),
            [](bool) {
                kestrel::Application::OpenURL(ServerConfig::Client);
                QuitNow();
            },
            true);
        return;
    }

    // Noted before the request, because LocalReques falls back to the package and the callback
    // cannot tell from the bytes which copy it received.
    _localFromDevice = kestrel::File::Exists(ExtendPath() + "/" + _versionFileName);
    // The callbacks hold a plain this. That relies on the request routine running on this
    // manager's own object, where a stopped routine calls nobody.
    HotFixDownLoader::Create(_versionFileName)
        ->Load(HotFixPathStatus::LocalReques,
               [this](HotFixEvent evt, const HotFixBytes& bytes) { OnLocalVersion(evt, bytes); });
}

void HotFixManager::OnLocalVersion(HotFixEvent evt, const HotFixBytes& bytes) {
    if (evt != HotFixEvent::Complete) return ShowFatal(7);
    auto parsed = Parse(bytes, _localFromDevice ? "device" : "packaged");
    if (!parsed) return;
    _localVersion = std::move(*parsed);
    // With no device list, the bytes just parsed are the packaged list itself, so a second request
    // would compare it with itself; _inSideVersion stays empty.
    if (!_localFromDevice) return ChooseBase();
    HotFixDownLoader::Create(_versionFileName)
        ->Load(HotFixPathStatus::InSideReques,
               [this](HotFixEvent e, const HotFixBytes& b) { OnInsideVersion(e, b); });
}

void HotFixManager::OnInsideVersion(HotFixEvent evt, const HotFixBytes& bytes) {
    if (evt != HotFixEvent::Complete) return ShowFatal(7);
    auto parsed = Parse(bytes, "packaged");
    if (!parsed) return;
    _inSideVersion = std::move(*parsed);
    ChooseBase();
}

void HotFixManager::ChooseBase() {
    // For example, package 120 against device 110 drops the device's files and makes 120 the base.
    // With equal versions the device's list stays the base.
    if (_inSideVersion && _inSideVersion->ResVersion > _localVersion.ResVersion) {
        // The application came with newer resources than those downloaded: drop the downloads.
        for (const HotFixFile& f : _localVersion.ResFileByName)
            DeleteExtendFile(f.Name);
        // The list is deleted after the files it names. A run cut off in the loop above still
        // finds it at the next start, sees the same newer package and deletes the rest.
        DeleteExtendFile(_versionFileName);
        _localVersion = *_inSideVersion;
    }
    const HotFixVersion& base = _localVersion;
    // A matching version is not enough: the interim list written during a download already carries
    // the server's version while files are still missing, so IsResFull must hold as well.
    if (base.IsResFull && base.ResVersion == ServerConfig::ResVersion) {
        L::Log("HotFixManager: resources are current at version " + std::to_string(base.ResVersion) +
               ": nothing to download");
        return OnLaunch();
    }

    L::Log("ExtendPath: " + ExtendPath());
    auto loader = HotFixDownLoader::Create(_versionFileName);
    loader->SetHttpWebVersion(std::to_string(ServerConfig::ResVersion));
    loader->Load(HotFixPathStatus::HttpWebReques,
                 [this](HotFixEvent evt, const HotFixBytes& bytes) { OnHttpWebVersion(evt, bytes); });
}

void HotFixManager::OnHttpWebVersion(HotFixEvent evt, const HotFixBytes& bytes) {
    if (evt != HotFixEvent::Complete) return ShowFatal(6);
    auto parsed = Parse(bytes, "server");
    if (!parsed) return;
    // The raw bytes are kept beside the parsed rows because the final version file is written from
    // them, not rebuilt from the rows.
    _hotBytes = *bytes;
    _httpWebVersion = std::move(*parsed);
    Plan(_localVersion);
}

// Compares the base with the server's list by name and MD5. With base a:1, b:2, c:3 and server
// a:1, b:9, d:4, a is kept, b and c are deleted from the device, and b and d are downloaded. A
// base file that exists only in the package has no device copy, so its deletion does nothing.
void HotFixManager::Plan(const HotFixVersion& base) {
    const HotFixVersion& server = _httpWebVersion;
    std::set<std::string> kept;
    for (const HotFixFile& b : base.ResFileByName) {
        const HotFixFile* s = server.ResFileByName.Find(b.Name);
        if (s && s->MD5 == b.MD5)
            kept.insert(b.Name);
        else
            DeleteExtendFile(b.Name);
    }

    std::vector<HotFixFile> foreground;
    _playAndDownFiles.clear();
    for (const HotFixFile& s : server.ResFileByName) {
        if (kept.count(s.Name)) continue;
        // A row marked Local must arrive before the game starts. With HotFixPlayAndDown off, every
        // missing file goes to the foreground.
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

    // Both downloads share this text, which starts with the server's version and the kept rows.
    // Changed and removed rows are left out, or an interrupted run would later take their deleted
    // files as present.
    _stringBuilder = std::make_shared<std::string>(HotFixFormat::HeaderLine(server.ResVersion, false));
    for (const HotFixFile& b : base.ResFileByName)
        if (kept.count(b.Name)) _stringBuilder->append(HotFixFormat::RowLine(b, false));

    // With nothing to download at all, the server's list is saved at once, and a failed save must
    // not launch because its prompt is already up. With background files the save waits for their
    // completion.
    if (foreground.empty()) {
        if (_playAndDownFiles.empty()) {
            if (!SaveNewVersion()) return;
        } else {
            CreateHotFixPlayAndDown();
        }
        OnLaunch();
        return;
    }
    L::Log("Start HitFix!");
    _hotFixWork = HotFixWork::Create(_versionFileName, _stringBuilder, std::move(foreground),
                                     [this] { OnForegroundComplete(); });
}

// Without background files the server's bytes move into the download's last write. Otherwise they
// must stay in _hotBytes, since SaveNewVersion needs them when the background download completes.
void HotFixManager::OnForegroundComplete() {
    L::Log("End HitFix!");
    if (_playAndDownFiles.empty()) {
        // The server's list lands behind the download's flush, on its writer, while the game starts.
        _hotFixWork->SaveVersion(std::move(_hotBytes));
        _hotBytes.clear();
        _hotBytes.shrink_to_fit();
    } else {
        _hotFixWork->FinishWrites();  // the background download writes the same list next
        CreateHotFixPlayAndDown();
    }
    OnLaunch();
}

void HotFixManager::CreateHotFixPlayAndDown() {
    L::Log("Start HotFixPlayAndDown!");
    _hotFixPlayAndDown =
        HotFixPlayAndDown::Create(_versionFileName, _stringBuilder, _playAndDownFiles, [this] {
            if (SaveNewVersion()) L::Log("End HotFixPlayAndDown!");
        });
}

bool HotFixManager::SaveNewVersion() {
    try {
        kestrel::File::WriteAllBytesAtomic(ExtendPath() + "/" + _versionFileName, _hotBytes);
    } catch (const std::exception& e) {
        kestrel::Debug::LogError(std::string("HotFixManager: cannot save the version file: ") + e.what());
        ShowFatal(8);
        return false;
    }
    // This may run inside the background download's own completion, where Step holds a reference
    // until it returns. After a failed write neither the object nor the bytes are dropped.
    _hotFixPlayAndDown.reset();
    _hotBytes.clear();
    _hotBytes.shrink_to_fit();
    return true;
}

void HotFixManager::OnLaunch() {
    // Only the parsed lists are cleared: a background download still needs the interim text and
    // the server's raw bytes.
    _localVersion = HotFixVersion{};
    _inSideVersion.reset();
    _httpWebVersion = HotFixVersion{};
    HotFixWindow::SetdownloadSpeedTxt("");
    HotFixWindow::ShowBubbleTips(L::Language(4), false);
    // Set before the hook runs, so the script host already sees launched() as true.
    _launched = true;
    L::Log("HotFixManager.OnLaunch: handing over to the script host");
    // Calls a copy, so the hook may be replaced or cleared while it runs.
    if (auto start = StartScriptHost)
        start();
    else
        kestrel::Debug::LogWarning("HotFixManager.OnLaunch: no script host is registered to start");
}

// With no background download (none planned, or it has completed) nothing is pending.
void HotFixManager::LuaPlayAndDownEvent(EventWithInt evt) {
    if (_hotFixPlayAndDown) _hotFixPlayAndDown->LuaPlayAndDownEvent(std::move(evt));
}
// The local copy keeps the download alive through the call, since its completion resets the
// member. LoadHoxFixFile does the same.
void HotFixManager::StartPlayAndDown(int level) {
    if (auto down = _hotFixPlayAndDown) down->StartPlayAndDown(level);
}
bool HotFixManager::IsHotFixFile(const std::string& path) const {
    return _hotFixPlayAndDown && _hotFixPlayAndDown->IsHotFixFile(path);
}
void HotFixManager::LoadHoxFixFile(const std::string& name, HotFixDownLoaderEvent evt) {
    if (auto down = _hotFixPlayAndDown) down->LoadHoxFixFile(name, std::move(evt));
}
// True queues the file for level 3, false for the quiet queue that is already served from level 2.
void HotFixManager::SequenceHoxFixFile(const std::string& name, bool sequence) {
    if (!_hotFixPlayAndDown) return;
    if (sequence)
        _hotFixPlayAndDown->SequenceHoxFixFile(name);
    else
        _hotFixPlayAndDown->SilenceHoxFixFile(name);
}
// The download object is also absent before the plan and during the foreground download, so this
// answers true then too.
bool HotFixManager::IsHoxFixComplete() const {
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
