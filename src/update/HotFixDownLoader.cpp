#include "update/HotFixDownLoader.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "common/AssetDataPath.h"
#include "common/ServerConfig.h"
#include "engine/core/Log.h"
#include "engine/core/Utf8.h"
#include "engine/io/File.h"
#include "engine/net/WebRequest.h"
#include "update/HotFixManager.h"
#include "update/HotFixVersion.h"

namespace ardenvale {

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 3 is needed because the set contains a null character, at which a plain
    // literal would end. "a/b" is refused, while "a..b" passes.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::shared_ptr<HotFixDownLoader> HotFixDownLoader::Create(std::string path) {
    // Request calls shared_from_this, which throws unless a shared_ptr already owns the loader.
    return std::shared_ptr<HotFixDownLoader>(new HotFixDownLoader(std::move(path)));
}

HotFixDownLoader::HotFixDownLoader(std::string path)
    : _hotFixManager(HotFixManager::GetInstance()), _path(std::move(path)) {}

std::string HotFixDownLoader::Address(HotFixPathStatus kind) const {
    switch (kind) {
        case HotFixPathStatus::InSideReques:
            return AssetDataPath::StreamingAssetsPath + _path;
        case HotFixPathStatus::LocalReques: {
            std::string local = HotFixManager::ExtendPath() + "/" + _path;
            return kestrel::File::Exists(local) ? local : AssetDataPath::StreamingAssetsPath + _path;
        }
        case HotFixPathStatus::HttpWebReques:
            return ServerAddress(ServerConfig::Resource, _path, _version);
    }
    return {};
}

std::string HotFixDownLoader::ServerAddress(const std::string& resource, const std::string& name,
                                            const std::string& version) {
    return resource + "/" + name + (version.empty() ? "" : "_" + version);
}

namespace {

std::string RefusedName(const std::string& name) {
    return "HotFixDownLoader: refused the file name \"" + name + "\": it is not a plain file name";
}

std::string DigestMismatch(const std::string& url, const std::string& got, uint64_t received) {
    return "HotFixDownLoader: " + url + " does not match its digest (got " + got + ", " +
           std::to_string(received) + " bytes)";
}

void DeleteQuietly(const std::string& path) {
    try {
        kestrel::File::Delete(path);
    } catch (const std::exception& e) {
        kestrel::Debug::LogWarning(std::string("HotFixDownLoader: ") + e.what());
    }
}

}  // namespace

std::shared_ptr<kestrel::WebFetch> HotFixDownLoader::Fetch(HotFixFetchRequest request, HotFixFetchEvent done,
                                                           std::string* error) {
    std::string reason;
    std::shared_ptr<kestrel::WebFetch> fetch;
    if (!IsPlainFileName(request.name)) {
        reason = RefusedName(request.name);
    } else {
        kestrel::WebFetch::Options options;
        options.url = request.url;
        options.maxBodyBytes = request.maxBytes;
        options.computeMd5 = !request.expectedMd5.empty();  // while the body arrives
        options.downloadFile = request.downloadFile;
        const std::string expected = kestrel::AsciiLower(request.expectedMd5);
        fetch = kestrel::WebFetch::Start(
            std::move(options),
            [url = request.url, expected, toFile = request.downloadFile,
             done = std::move(done)](kestrel::WebFetch::Outcome& o) {
                HotFixFetched fetched;
                fetched.bodyBytes = o.bodyBytes;
                fetched.firstByteSeconds = o.firstByteSeconds;
                if (!o.error.empty()) {
                    fetched.error = "HotFixDownLoader: " + url + ": " + o.error;
                } else if (!expected.empty() && o.md5 != expected) {
                    fetched.error = DigestMismatch(url, o.md5, o.bodyBytes);
                    if (!toFile.empty()) DeleteQuietly(toFile);
                } else {
                    fetched.evt = HotFixEvent::Complete;
                    fetched.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(o.data));
                }
                if (done) done(fetched);
            },
            &reason);
        if (!fetch) reason = "HotFixDownLoader: " + request.url + ": " + reason;
    }
    if (!fetch && error) *error = reason;
    return fetch;
}

void HotFixDownLoader::Load(HotFixPathStatus kind, HotFixDownLoaderEvent callback) {
    switch (_state) {
        case HotFixDLState::None:
            _completes.push_back(std::move(callback));
            // The callback is queued and the state set before the coroutine starts, so even a
            // request that finishes at once finds the callback, and its Complete state is not
            // overwritten.
            _state = HotFixDLState::Running;
            _hotFixManager->StartCoroutine(Request(kind));
            return;
        case HotFixDLState::Running:
            _completes.push_back(std::move(callback));
            return;
        case HotFixDLState::Complete:
            // Answers before Load returns and ignores kind: a failed loader reports Error again
            // instead of retrying.
            if (callback) callback(_bytes ? HotFixEvent::Complete : HotFixEvent::Error, _bytes);
            return;
    }
}

kestrel::Routine HotFixDownLoader::Request(HotFixPathStatus kind) {
    auto self = shared_from_this();  // the loader lives until it has called back
    if (!IsPlainFileName(_path)) {
        _error = RefusedName(_path);
        Finish();
        co_return;
    }
    if (kind == HotFixPathStatus::LocalReques) {
        std::string local = HotFixManager::ExtendPath() + "/" + _path;
        if (kestrel::File::Exists(local)) {
            try {
                _bytes = std::make_shared<const std::vector<uint8_t>>(kestrel::File::ReadAllBytes(local));
            } catch (const std::exception& e) {
                _error = e.what();
            }
            Finish();
            co_return;
        }
    }
    const std::string url = Address(kind);
    const bool server = kind == HotFixPathStatus::HttpWebReques;
    const bool check = server && !_expectedMd5.empty();
    const bool toFile = server && !_downloadFile.empty();
    if (!server) _downloadFile.clear();
    auto request = kestrel::WebRequest::Get(url);
    if (check) request.ComputeMd5();  // while the body arrives, off the main thread
    if (server && _maxBytes > 0) request.SetMaxBodyBytes(_maxBytes);
    if (toFile) request.SetDownloadFile(_downloadFile);
    request.Send();  // on the wire now, not at the next frame's poll
    co_await request;
    if (request.error().empty()) {
        const uint64_t received = toFile ? request.downloadedBytes() : request.data().size();
        auto bytes = std::make_shared<const std::vector<uint8_t>>(toFile ? std::vector<uint8_t>{}
                                                                         : request.TakeData());
        if (check && request.md5() != kestrel::AsciiLower(_expectedMd5)) {
            _error = DigestMismatch(url, request.md5(), received);
            if (toFile) DeleteQuietly(_downloadFile);
        } else {
            _bytes = std::move(bytes);
        }
    } else {
        _error = "HotFixDownLoader: " + url + ": " + request.error();
    }
    request = kestrel::WebRequest();  // release the transfer before calling back
    Finish();
}

void HotFixDownLoader::Finish() {
    _state = HotFixDLState::Complete;
    if (!_bytes) kestrel::Debug::LogWarning(_error);
    // The list is moved out first, so a callback that calls Load again does not change the list
    // being walked; the state is already Complete, and it gets its answer at once.
    auto callbacks = std::move(_completes);
    _completes.clear();
    const HotFixEvent evt = _bytes ? HotFixEvent::Complete : HotFixEvent::Error;
    for (auto& callback : callbacks) {
        if (!callback) continue;
        // An exception from one callback is logged here so that the remaining ones still run.
        try {
            callback(evt, _bytes);
        } catch (const std::exception& e) {
            kestrel::Debug::LogException(e);
        }
    }
}

}  // namespace ardenvale
