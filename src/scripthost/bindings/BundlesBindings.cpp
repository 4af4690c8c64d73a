// Bundles module: the bundle manager, loaders, owners' temporary lists and asset lists.

#include "bundles/ABDLManager.h"
#include "bundles/ABDownLoader.h"
#include "bundles/ABTemporary.h"
#include "bundles/AssetsList.h"
#include "bundles/DownLoader.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

// Needs ExportEngine to have run on the same state, since AssetsList names Behaviour as its base.
void ExportBundles(lua_State* L) {
    using M = ABDLManager;
    using Paths = const std::vector<std::string>&;
    // No constructor is bound, so scripts reach the manager through GetInstance. Where a method is
    // overloaded, its plain address is ambiguous; the casts pick both forms, which lets a script
    // pass one string or a list of strings under the same name. A further overload needs its own
    // cast here.
    lua::ClassBuilder<M>(L, "ABDLManager")
        .Static("GetInstance", &M::GetInstance)
        .Method("DownLoader", &M::DownLoader)
        .Method("GetAsset", &M::GetAsset)
        .Method("GetAssetByName", &M::GetAssetByName)
        .Method("GetDownLoader", &M::GetDownLoader)
        .Method("IsHotFixFile", &M::IsHotFixFile)
        .Method("OnSequenceHoxFixFile", &M::OnSequenceHoxFixFile)
        .Method("UnLoadAsset",
                static_cast<void (M::*)(const std::string&, const std::string&)>(&M::UnLoadAsset),
                static_cast<void (M::*)(Paths, const std::string&)>(&M::UnLoadAsset))
        .Method("UnLoad", &M::UnLoad)
        .Method("UnLoadUnnecessary", &M::UnLoadUnnecessary)
        .Method("Dispose", &M::Dispose)
        .Method("GetDependencies",
                static_cast<std::vector<std::string> (M::*)(const std::string&, bool)>(&M::GetDependencies),
                static_cast<std::vector<std::string> (M::*)(Paths, bool)>(&M::GetDependencies))
        .Method("WriteDependencies", &M::WriteDependencies);

    // Gives scripts names for the values that DownLoader's State property returns.
    lua::ExportEnum<DownLoaderState>(L, "DownLoaderState",
                                     {{"Running", DownLoaderState::Running},
                                      {"Complete", DownLoaderState::Complete},
                                      {"None", DownLoaderState::None}});
    using D = DownLoader;
    // Path, Md5Path and Signs go through lambdas that return by value, so a script gets a copy and
    // changing it leaves the loader as it was. IsLoadAll is the only property here with a setter.
    lua::ClassBuilder<D>(L, "DownLoader")
        .Method("AddSign", &D::AddSign)
        .Method("Load", &D::Load)
        .Method("UnLoad", static_cast<void (D::*)(const std::string&)>(&D::UnLoad),
                static_cast<void (D::*)(Paths)>(&D::UnLoad))
        .Method("UnLoadUnnecessary", &D::UnLoadUnnecessary)
        .Method("Dispose", &D::Dispose)
        .Method("MainAsset", &D::MainAsset)
        .Method("AssetByName", &D::AssetByName)
        .Method("IsHotFixFile", &D::IsHotFixFile)
        .Method("SequenceHoxFixFile", &D::SequenceHoxFixFile)
        .Property("Path", [](D& d) { return d.Path(); })
        .Property("Md5Path", [](D& d) { return d.Md5Path(); })
        .Property("State", &D::State)
        .Property("Signs", [](D& d) { return d.Signs(); })
        .Property("IsLoadAll", &D::IsLoadAll, &D::SetIsLoadAll);

    // The casts choose between two static Create functions, for one string or several. Both return
    // a shared_ptr, so whoever receives the loader shares its ownership.
    lua::ClassBuilder<ABDownLoader>(L, "ABDownLoader")
        .Static("Create",
                static_cast<std::shared_ptr<ABDownLoader> (*)(const std::string&, const std::string&, bool)>(
                    &ABDownLoader::Create),
                static_cast<std::shared_ptr<ABDownLoader> (*)(Paths, const std::string&, bool)>(
                    &ABDownLoader::Create))
        .Method("Load", &ABDownLoader::Load)
        .Method("AddSign", &ABDownLoader::AddSign)
        .Method("UnLoad", &ABDownLoader::UnLoad)
        .Property("Progress", &ABDownLoader::Progress);

    // Built with make_shared, so the object has shared ownership from the start; the sign is
    // required, as no empty constructor is bound.
    lua::ClassBuilder<ABTemporary>(L, "ABTemporary")
        .Constructor([](const std::string& sign) { return std::make_shared<ABTemporary>(sign); })
        .Method("Temporary", &ABTemporary::Temporary)
        .Method("Destroy", &ABTemporary::Destroy);

    // The lambda returns Assets by value: the script reads a copy of it.
    lua::ClassBuilder<AssetsList>(L, "AssetsList")
        .Base<kestrel::Behaviour>()
        .Property("Assets", [](AssetsList& a) { return a.Assets; });
}

}  // namespace ardenvale::bindings
