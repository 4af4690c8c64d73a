#pragma once
// One request for one named file of the hot update: from the package, from the device (falling back
// to the package), or from the resource server. The result goes to every callback that asked for it.
//
//   auto loader = HotFixDownLoader::Create(name);
//   loader->SetHttpWebVersion(md5);
//   loader->Load(HotFixPathStatus::HttpWebReques, [](HotFixEvent evt, const HotFixBytes& bytes) {...});
//
// The request routine runs on the update manager's scene object (HotFixManager::GetInstance()) and
// keeps the loader alive until it has called back; a routine stopped with that object calls nobody.
// Thread: main.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Routine.h"

namespace ardenvale {

class HotFixManager;

enum class HotFixPathStatus { InSideReques = 1, LocalReques = 2, HttpWebReques = 3 };
enum class HotFixEvent { Complete = 0, Error = 1 };
enum class HotFixDLState { Running = 0, Complete = 1, None = 2 };

/// The bytes of a finished request; null when it failed. Shared by every callback of the request.
using HotFixBytes = std::shared_ptr<const std::vector<uint8_t>>;
/// Result of a request: (Complete, bytes) or (Error, null).
using HotFixDownLoaderEvent = std::function<void(HotFixEvent evt, const HotFixBytes& bytes)>;
/// Completion of a download list.
using HotFixCompletes = std::function<void()>;

class HotFixDownLoader : public std::enable_shared_from_this<HotFixDownLoader> {
public:
    /// A loader for the file `path` (a hashed name), in state None. Creates the update manager when
    /// there is none yet.
    static std::shared_ptr<HotFixDownLoader> Create(std::string path);

    /// The suffix of server addresses ("<Resource>/<path>_<version>"); empty for none.
    void SetHttpWebVersion(std::string version) { _version = std::move(version); }
    /// When set (32 hexadecimal digits, any case), a server response whose MD5 differs is a failed
    /// request: a corrupted or cut file never reaches the callbacks as a result.
    void SetExpectedMd5(std::string md5) { _expectedMd5 = std::move(md5); }
    /// A server response longer than `maxBytes` fails the request, stopping its transfer as soon as
    /// that is known (0: no cap).
    void SetMaxBytes(uint64_t maxBytes) { _maxBytes = maxBytes; }
    /// A server response is written to `path` as it arrives instead of being held in memory. On
    /// success the callbacks get (Complete, empty bytes) and the whole, checked body is at `path`,
    /// which then belongs to the caller; on failure nothing is left there.
    void SetDownloadFile(std::string path) { _downloadFile = std::move(path); }
    const std::string& downloadFile() const { return _downloadFile; }

    /// None: records `callback` and starts the request of `kind`. Running: records `callback` only, so
    /// several callers wait on one request. Complete: calls `callback` at once with the result.
    /// A callback that throws is logged; the others are still called.
    void Load(HotFixPathStatus kind, HotFixDownLoaderEvent callback);

    HotFixDLState state() const { return _state; }
    const std::string& path() const { return _path; }
    /// Why the request failed (empty while running and after success).
    const std::string& error() const { return _error; }

    /// The address a request of `kind` reads; for LocalReques the device file when it exists.
    std::string Address(HotFixPathStatus kind) const;

private:
    explicit HotFixDownLoader(std::string path);
    kestrel::Routine Request(HotFixPathStatus kind);
    void Finish();

    HotFixManager* _hotFixManager = nullptr;
    std::string _path;
    std::string _version;
    std::string _expectedMd5;
    uint64_t _maxBytes = 0;
    std::string _downloadFile;
    std::vector<HotFixDownLoaderEvent> _completes;
    HotFixDLState _state = HotFixDLState::None;
    HotFixBytes _bytes;
    std::string _error;
};

/// True for a name that stays inside the directory it is joined to: not empty, not "." or "..", and
/// without "/", "\\" or NUL. File lists come from outside, so every row name is checked with this
/// before it becomes a path.
bool IsPlainFileName(const std::string& name);

}  // namespace ardenvale
