// Update module: the background download and the update window (for loading screens).

#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "update/HotFixManager.h"
#include "update/HotFixWindow.h"

namespace ardenvale::bindings {

// Connects scripts to the background download and to the window that shows loading progress and
// prompts. The two are bound separately: HotFixManager is mainly used through the object behind
// GetInstance, while HotFixWindow is used without an object. Nothing here links download progress
// to the slider, so a caller has to carry the values across.
void ExportUpdate(lua_State* L) {
    // GetSizeString and ExtendPath are static and can be called without the manager object. The
    // strings follow the C++ spelling, which varies within the block: IsHotFixFile but
    // LoadHoxFixFile. Scripts must use each name exactly as bound.
    lua::ClassBuilder<HotFixManager>(L, "HotFixManager")
        .Base<kestrel::Behaviour>()
        .Static("GetInstance", &HotFixManager::GetInstance)
        .Static("GetSizeString", &HotFixManager::GetSizeString)
        .Static("ExtendPath", &HotFixManager::ExtendPath)
        .Method("LuaPlayAndDownEvent", &HotFixManager::LuaPlayAndDownEvent)
        .Method("StartPlayAndDown", &HotFixManager::StartPlayAndDown)
        .Method("IsHotFixFile", &HotFixManager::IsHotFixFile)
        .Method("LoadHoxFixFile", &HotFixManager::LoadHoxFixFile)
        .Method("SequenceHoxFixFile", &HotFixManager::SequenceHoxFixFile)
        .Method("IsHoxFixComplete", &HotFixManager::IsHoxFixComplete)
        .Method("HoxFixSize", &HotFixManager::HoxFixSize)
        .Method("HoxFixTotalSize", &HotFixManager::HoxFixTotalSize)
        .Method("IsHoxFixPlayAndDown", &HotFixManager::IsHoxFixPlayAndDown);

    using W = HotFixWindow;
    // Every entry is static, OnDestroy included, so scripts call them on the class table and never
    // hold a window object.
    lua::ClassBuilder<W>(L, "HotFixWindow")
        .Static("ShowSettPlatPanel", &W::ShowSettPlatPanel)
        .Static("ShowLogo", &W::ShowLogo)
        .Static("ShowTipsPermissionPanel", &W::ShowTipsPermissionPanel)
        .Static("ShowUserAgreementPanel", &W::ShowUserAgreementPanel)
        .Static("ShowTipsOneKey", &W::ShowTipsOneKey)
        .Static("ShowTipsTwoKey", &W::ShowTipsTwoKey)
        .Static("ShowBubbleTips", &W::ShowBubbleTips)
        .Static("SetVersionValue", &W::SetVersionValue)
        .Static("OnDestroy", &W::OnDestroy)
        .Static("OnCompleteLoading", &W::OnCompleteLoading)
        .Static("ShowDynamicPanel", &W::ShowDynamicPanel)
        .Static("SetSliderShow", &W::SetSliderShow)
        .Static("SetdownloadSpeedTxt", &W::SetdownloadSpeedTxt)
        .Static("SetSliderValue", &W::SetSliderValue)
        .Static("OnResLoading", &W::OnResLoading)
        .Static("VersionText", &W::VersionText);
}

}  // namespace ardenvale::bindings
