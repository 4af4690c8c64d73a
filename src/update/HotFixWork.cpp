#include "update/HotFixWork.h"

#include <cmath>
#include <exception>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/io/File.h"
#include "launch/AssetDataPath.h"
#include "launch/L.h"
#include "launch/ServerConfig.h"
#include "platform/SDKManager.h"
#include "update/HotFixManager.h"
#include "update/HotFixWindow.h"

namespace ardenvale {

namespace {

float Now() {
    return static_cast<float>(kestrel::Time::realtimeSinceStartup);
}

/// Whole KB per second as the speed line shows it; 0 when no time has passed.
int SpeedKb(float bytes, float seconds) {
    float speed = std::floor(bytes / seconds / 1024.0f);
    return std::isfinite(speed) ? static_cast<int>(speed) : 0;
}

}  // namespace

std::shared_ptr<HotFixWork> HotFixWork::Create(const std::string& versionFileName,
                                               std::shared_ptr<std::string> stringBuilder,
                                               std::vector<HotFixFile> hotFixFileList,
                                               HotFixCompletes completesFunc) {
    std::shared_ptr<HotFixWork> work(new HotFixWork(versionFileName, std::move(stringBuilder),
                                                    std::move(hotFixFileList), std::move(completesFunc)));
    work->Begin();
    return work;
}

HotFixWork::HotFixWork(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
                       std::vector<HotFixFile> hotFixFileList, HotFixCompletes completesFunc)
    : _stringBuilder(stringBuilder ? std::move(stringBuilder) : std::make_shared<std::string>()),
      _localVersionPath(HotFixManager::ExtendPath() + "/" + versionFileName),
      _hotFixFileList(hotFixFileList.begin(), hotFixFileList.end()),
      _completesFunc(std::move(completesFunc)) {
    for (const HotFixFile& f : _hotFixFileList)
        _totalSizeNum += static_cast<double>(f.Size);
    _totalSize = HotFixFormat::GetSizeString(_totalSizeNum);
}

void HotFixWork::Begin() {
    const bool lan = kestrel::Application::internetReachability ==
                     kestrel::NetworkReachability::ReachableViaLocalAreaNetwork;
    if (lan || (AssetDataPath::ChannelStatus == 5 && ServerConfig::Flags)) {
        HotFixWindow::SetSliderShow(true);
        Load();
        return;
    }
    std::weak_ptr<HotFixWork> weak = weak_from_this();
    HotFixWindow::ShowTipsTwoKey(
        L::Language(12, {_totalSize}),
        [weak](bool yes) {
            auto self = weak.lock();
            if (!self) return;
            if (!yes) return Quit();
            HotFixWindow::SetSliderShow(true);
            self->Load();
        },
        true);
}

void HotFixWork::Quit() {
    SDKManager::GetInstance()->MsdkApi->QuitNow();
}

void HotFixWork::Load() {
    HotFixWindow::ShowBubbleTips(L::Language(13) + HotFixFormat::GetSizeString(_size) + "/" + _totalSize,
                                 false);
    HotFixWindow::SetSliderValue(_totalSizeNum > 0 ? static_cast<float>(_size / _totalSizeNum) : 0.0f);

    const float t = Now();
    const int speed = SpeedKb(static_cast<float>(_size - lastDownSize), t - lastSendTimer);
    HotFixWindow::SetdownloadSpeedTxt(L::Language(19, {std::to_string(speed)}));
    lastDownSize = _size;
    lastSendTimer = t;

    if (_hotFixFileList.empty()) {
        OnCompletes();
        return;
    }
    _hotFixFile = _hotFixFileList.front();
    _loader = HotFixDownLoader::Create(_hotFixFile.Name);
    _loader->SetHttpWebVersion(_hotFixFile.MD5);
    _loader->SetExpectedMd5(_hotFixFile.MD5);
    std::weak_ptr<HotFixWork> weak = weak_from_this();
    _loader->Load(HotFixPathStatus::HttpWebReques, [weak](HotFixEvent evt, const HotFixBytes& bytes) {
        if (auto self = weak.lock()) self->HotFixDownLoaderEvent(evt, bytes);
    });
}

void HotFixWork::HotFixDownLoaderEvent(HotFixEvent evt, const HotFixBytes& bytes) {
    _loader.reset();
    std::weak_ptr<HotFixWork> weak = weak_from_this();
    if (evt == HotFixEvent::Error || !bytes) {
        HotFixWindow::ShowTipsTwoKey(
            L::Language(14),
            [weak](bool yes) {
                auto self = weak.lock();
                if (!self) return;
                if (!yes) return Quit();
                self->Load();
            },
            true);
        return;
    }
    try {
        SaveHotFixFile(*bytes);
        SendSDKDownLoad();
        _size += static_cast<double>(_hotFixFile.Size);
        _hotFixFileList.pop_front();
    } catch (const std::exception& e) {
        kestrel::Debug::LogError(std::string("HotFixWork: cannot save ") + _hotFixFile.Name + ": " +
                                 e.what());
        HotFixWindow::ShowTipsOneKey(
            L::Language(8), [](bool) { Quit(); }, true);
        return;
    }
    Load();
}

void HotFixWork::SaveHotFixFile(const std::vector<uint8_t>& bytes) {
    if (!IsPlainFileName(_hotFixFile.Name))
        throw std::invalid_argument("HotFixWork: refused the file name \"" + _hotFixFile.Name + "\"");
    const std::string row = HotFixFormat::RowLine(_hotFixFile, false);
    kestrel::File::WriteAllBytesAtomic(HotFixManager::ExtendPath() + "/" + _hotFixFile.Name, bytes);
    _stringBuilder->append(row);
    kestrel::File::WriteAllTextAtomic(_localVersionPath, *_stringBuilder);
}

void HotFixWork::SendSDKDownLoad() {
    const float now = Now();
    if (!(now > _lastSendTimer + 1.0f)) return;
    const float speed = std::floor(static_cast<float>(_size - _lastDownSize) / 1024.0f);
    _lastSendTimer = now;
    _lastDownSize = _size;
    SDKManager::GetInstance()->MsdkApi->SendDown(
        "", "TotalResource", std::to_string(ServerConfig::ResVersion), static_cast<int64_t>(_totalSizeNum),
        static_cast<int64_t>(_size), speed);
}

void HotFixWork::OnCompletes() {
    HotFixWindow::SetSliderShow(false);
    if (auto done = _completesFunc) done();
}

}  // namespace ardenvale
