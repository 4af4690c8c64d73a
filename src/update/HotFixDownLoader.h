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
// Thread: main, except Fetch (below), which hands its outcome over on a transfer thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/net/WebRequest.h"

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

/// One server file as a pipeline asks for it (HotFixDownLoader::Fetch).
struct HotFixFetchRequest {
    std::string name;          // the file name (a hashed name); a name that is not plain is refused
    std::string url;           // its address (HotFixDownLoader::ServerAddress)
    std::string expectedMd5;   // as SetExpectedMd5; empty: not checked
    uint64_t maxBytes = 0;     // as SetMaxBytes
    std::string downloadFile;  // as SetDownloadFile; empty: the body is held in memory
};

/// The outcome of a fetch: Complete with the bytes (empty when they went to the download file, which
/// is then whole and the caller's), or Error with the reason and no bytes (the caller logs it where
/// its player sees what followed: a warning on the main thread).
struct HotFixFetched {
    HotFixEvent evt = HotFixEvent::Error;
    HotFixBytes bytes;
    std::string error;
    uint64_t bodyBytes = 0;
    double firstByteSeconds = 0;  // the request's round trip as the transfer measured it
};
using HotFixFetchEvent = std::function<void(HotFixFetched& fetched)>;

class HotFixDownLoader : public std::enable_shared_from_this<HotFixDownLoader> {
public:
    /// Starts `request` at once, without waiting for a frame; `done` runs on a transfer thread the
    /// moment the body is in and checked as Load's server requests are (the digest, the size cap).
    /// Null, with `error` set (and `done` never called), when the request cannot start: a
    /// name that is not plain, an address that is not http(s). Dropping the handle cancels the fetch
    /// (see kestrel::WebFetch). Thread: any.
    static std::shared_ptr<kestrel::WebFetch> Fetch(HotFixFetchRequest request, HotFixFetchEvent done,
                                                    std::string* error);
    /// The address of a server request for `name` from the resource server `resource`
    /// (ServerConfig::Resource): "<resource>/<name>_<version>", or without the suffix for an empty
    /// version.
    static std::string ServerAddress(const std::string& resource, const std::string& name,
                                     const std::string& version);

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
