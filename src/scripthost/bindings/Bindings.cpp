/*
 * Connects the script host to the modules it drives without the host naming them.
 * InstallScriptHost fills static hooks with small functions; nothing is created until a hook is
 * called. HotFixManager's hook creates the host, whose constructor calls ExportAll and whose
 * start-up and frame steps call the Services. The hooks must therefore be installed before the
 * host is created.
 */
#include "scripthost/bindings/Bindings.h"

#include "bundles/ABDLManager.h"
#include "bundles/BundleHost.h"
#include "net/ClientSocket.h"
#include "platform/NimbraVoiceManager.h"
#include "scripthost/FrameManager.h"
#include "scripthost/TotalManager.h"
#include "update/HotFixManager.h"

namespace ardenvale::bindings {

void ExportAll(lua_State* L) {
    ExportEngine(L);
    ExportScriptSupport(L);
    ExportLaunch(L);
    ExportPlatform(L);
    ExportUpdate(L);
    ExportUi(L);
    ExportEngineUi(L);  // after UIBehaviour
    ExportUiEffects(L);
    ExportUiListeners(L);
    ExportNet(L);
    ExportScriptUtil(L);
    ExportBundles(L);
    ExportQuality(L);
    ExportOptimizer(L);
    ExportRender(L);
    ExportPost(L);
    ExportPostControl(L);
    ExportProps(L);
    ExportEnvironment(L);
    ExportScriptHost(L);
}

// Sets only the export hook, so a host can have its bindings without the connection, voice chat or
// bundle services.
void RegisterScriptBindings() {
    TotalManager::ExportBindings = &ExportAll;
}

void InstallScriptHost() {
    RegisterScriptBindings();
    HotFixManager::StartScriptHost = [] { TotalManager::GetInstance(); };
    // Calls both getters during the host's start-up so that the two objects exist before the first
    // frame step uses them.
    TotalManager::Services.create = [] {
        ClientSocket::GetInstance();
        NimbraVoiceManager::GetInstance();
    };
    TotalManager::Services.writeDependencies = [] { ABDLManager::GetInstance()->WriteDependencies(); };
    TotalManager::Services.connectionRun = [] { ClientSocket::GetInstance()->Run(); };
    TotalManager::Services.voiceUpdate = [] { NimbraVoiceManager::GetInstance()->Update(); };
    TotalManager::Services.voicePause = [](bool paused) {
        if (paused)
            NimbraVoiceManager::GetInstance()->Pause();
        else
            NimbraVoiceManager::GetInstance()->Resume();
    };
    TotalManager::Services.connectionDestroy = [] { ClientSocket::GetInstance()->OnDestroy(); };
    TotalManager::Services.startFailed = [] { HotFixManager::ShowStartFailure(); };
    // The bundle loaders work on the host's object and defer by its frame timers.
    BundleHost::RoutineOwner = [] { return static_cast<kestrel::Behaviour*>(TotalManager::GetInstance()); };
    BundleHost::NextFrame = [](std::function<void()> fn) {
        std::shared_ptr<FrameTick> tick = FrameTick::Create(1, std::move(fn));
        // The returned function cancels the deferred call. It shares ownership of the tick, which
        // therefore stays valid for as long as the caller keeps the function.
        return std::function<void()>([tick] { tick->Destroy(); });
    };
}

}  // namespace ardenvale::bindings
