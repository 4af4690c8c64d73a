// Launch module: switches and paths, server configuration, texts and logging.

#include "common/AssetDataPath.h"
#include "common/L.h"
#include "common/ServerConfig.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

// None of the three classes registers a constructor or a base class: scripts use them through the
// class table alone. The bindings are handed the address of each variable, not its value at the
// time of export.
void ExportLaunch(lua_State* L) {
    using A = AssetDataPath;
    // Lua names are case-sensitive and keep the mixed spelling of the C++ ones. A misspelled read
    // goes through ClassIndex and quietly yields nil, while a misspelled write raises an error in
    // ClassNewIndex. SetPlatId and SetDitchId are registered as fields like the rest, not as
    // functions.
    lua::ClassBuilder<A>(L, "AssetDataPath")
        .StaticField("SetPlatId", &A::SetPlatId)
        .StaticField("SetDitchId", &A::SetDitchId)
        .StaticField("ChannelStatus", &A::ChannelStatus)
        .StaticField("ClientPlat", &A::ClientPlat)
        .StaticField("IssdkPlatGetServerList", &A::IssdkPlatGetServerList)
        .StaticField("isUserAgreement", &A::isUserAgreement)
        .StaticField("ClientVersion", &A::ClientVersion)
        .StaticField("ResVersion", &A::ResVersion)
        .StaticField("Flags", &A::Flags)
        .StaticField("ResObscur", &A::ResObscur)
        .StaticField("HotFixPlayAndDown", &A::HotFixPlayAndDown)
        .StaticField("IsHotFix", &A::IsHotFix)
        .StaticField("IsAssetBundle", &A::IsAssetBundle)
        .StaticField("IsScriptBundle", &A::IsScriptBundle)
        .StaticField("IsLog", &A::IsLog)
        .StaticField("IsSDK", &A::IsSDK)
        .StaticField("IsGM", &A::IsGM)
        .StaticField("IsFps", &A::IsFps)
        .StaticField("IsLogo", &A::IsLogo)
        .StaticField("IsHotfixNow", &A::IsHotfixNow)
        .StaticField("IsLiuHai", &A::IsLiuHai)
        .StaticField("LocalClientVersion", &A::LocalClientVersion)
        .StaticField("SdkDir", &A::SdkDir)
        .StaticField("PersistentDataPath", &A::PersistentDataPath)
        .StaticField("StreamingAssetsPath", &A::StreamingAssetsPath)
        .StaticField("SandPath", &A::SandPath)
        .StaticField("OS", &A::OS)
        .StaticField("KestrelVer", &A::KestrelVer)
        .StaticField("Plat", &A::Plat)
        .StaticField("Ditch", &A::Ditch)
        .StaticField("isWWWPlatform", &A::isWWWPlatform);
    // The global name carries no AssetDataPath prefix, although the enum is nested in that class.
    // The list is kept by hand, so a new enumerator reaches scripts only once it is added here
    // too.
    lua::ExportEnum<A::OperatingSystem>(L, "OperatingSystem",
                                        {{"Editor", A::OperatingSystem::Editor},
                                         {"ANDROID", A::OperatingSystem::ANDROID},
                                         {"IOS", A::OperatingSystem::IOS},
                                         {"WINDOWS", A::OperatingSystem::WINDOWS}});

    using S = ServerConfig;
    // ClientVersion, ResVersion and Flags exist in AssetDataPath as well; these are separate
    // members. SeverConfigUrl is a property with only a getter, to be read without parentheses and
    // with exactly this spelling.
    lua::ClassBuilder<S>(L, "ServerConfig")
        .StaticField("Ip", &S::Ip)
        .StaticField("Port", &S::Port)
        .StaticField("PlatId", &S::PlatId)
        .StaticField("DitchId", &S::DitchId)
        .StaticField("DateTicks", &S::DateTicks)
        .StaticField("UpdateNotice", &S::UpdateNotice)
        .StaticField("ServerList", &S::ServerList)
        .StaticField("Resource", &S::Resource)
        .StaticField("Client", &S::Client)
        .StaticField("ClientVersion", &S::ClientVersion)
        .StaticField("ResVersion", &S::ResVersion)
        .StaticField("ClientBiUrl", &S::ClientBiUrl)
        .StaticField("ClientMsgUrl", &S::ClientMsgUrl)
        .StaticField("PostWebRequestURL", &S::PostWebRequestURL)
        .StaticField("Flags", &S::Flags)
        .StaticField("ServerConfigParams", &S::ServerConfigParams)
        .StaticField("RoleList", &S::RoleList)
        .StaticProperty("SeverConfigUrl", &S::SeverConfigUrl)
        .Static("ReadAppConfig", &S::ReadAppConfig)
        .Static("ReadServerConfig", &S::ReadServerConfig)
        .Static("ChangeServerInfo", &S::ChangeServerInfo)
        .Static(
            "GetMD5HashFromString", [](const std::string& a) { return S::GetMD5HashFromString(a); },
            [](const std::string& a, const std::string& k) { return S::GetMD5HashFromString(a, k); });

    // The class has to be written as ardenvale::L because the parameter L, the Lua state, hides
    // its name inside this function. Language is wrapped in two lambdas so that the id can come
    // with or without a list of strings.
    lua::ClassBuilder<ardenvale::L>(L, "L")
        .Static("Log", &ardenvale::L::Log)
        .Static("LogError", &ardenvale::L::LogError)
        .Static(
            "Language", [](int id) { return ardenvale::L::Language(id); },
            [](int id, std::vector<std::string> par) { return ardenvale::L::Language(id, par); });
}

}  // namespace ardenvale::bindings
