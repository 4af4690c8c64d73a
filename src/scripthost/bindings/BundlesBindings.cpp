// Bundles module: the bundle manager, loaders, owners' temporary lists and asset lists.

#include "bundles/ABDLManager.h"
#include "bundles/ABDownLoader.h"
#include "bundles/ABTemporary.h"
#include "bundles/AssetsList.h"
#include "bundles/DownLoader.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

namespace {

/// A dependency table from Lua: bundle name -> list of bundle names, at `index`.
ABDLManager::DependencyMap DependencyMapAt(lua_State* L, int index) {
    // The whole table is copied into C++ strings and vectors, so the result does not depend on the
    // Lua table once the function returns. For example {a = {"b", "c"}, b = {"c"}} gives two
    // entries, a with [b, c] and b with [c].
    ABDLManager::DependencyMap map;
    // Nil or a left-out argument counts as an empty table, so a script may call GetAllDependencies
    // with the root alone.
    if (lua_isnoneornil(L, index)) return map;
    if (!lua_istable(L, index)) lua::detail::ArgError(L, index, "table (name -> list of names)");
    // The index is made absolute before anything is pushed. With the table on top of the stack at
    // slot 2, index -1 would name the nil key after the next push, while 2 keeps naming the table.
    index = lua_absindex(L, index);
    // A nil key asks lua_next for the table's first pair.
    lua_pushnil(L);
    while (lua_next(L, index)) {
        // The key's type is tested before it is read as a string. A number key has to be refused
        // here, because lua_tolstring turns a number into a string in place and lua_next would
        // then be given a key the table does not have.
        if (lua_type(L, -2) != LUA_TSTRING) lua::detail::ArgError(L, index, "table keyed by bundle names");
        std::string key = lua::Stack<std::string>::Get(L, -2);
        map[key] = lua::Stack<std::vector<std::string>>::Get(L, -1);
        // Drops the value and leaves the key on top, where the next lua_next takes it as the place
        // to go on from.
        lua_pop(L, 1);
    }
    return map;
}

}  // namespace

// Behaviour must already be registered when this runs, because AssetsList names it as its base.
// Paths spells the exact parameter type of the list overloads, which the casts below need in order
// to pick them.
void ExportBundles(lua_State* L) {
    using M = ABDLManager;
    using Paths = const std::vector<std::string>&;
    // UnLoadAsset and GetDependencies each take one name or a list of names under a single Lua
    // name. The casts tell the two C++ overloads apart, since the bare address of an overloaded
    // method is ambiguous.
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
        .Method("WriteDependencies", &M::WriteDependencies)
        .Static("GetAllDependencies",
                [](const std::string& root, lua_State* L) {
                    // The binder converts the root from slot 1, and the table is read by hand from
                    // slot 2. Another script parameter placed before the table would move it, and
                    // the 2 would have to follow.
                    return M::GetAllDependencies(root, DependencyMapAt(L, 2));
                })
        .Static("GetFullPathByMd5", &M::GetFullPathByMd5);

    lua::ExportEnum<DownLoaderState>(L, "DownLoaderState",
                                     {{"Running", DownLoaderState::Running},
                                      {"Complete", DownLoaderState::Complete},
                                      {"None", DownLoaderState::None}});
    using D = DownLoader;
    // The getters written as lambdas return by value, so a member that returns a reference reaches
    // Lua as a copy. IsLoadAll is the one property here with a setter.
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
        .Property("BundlePath", [](D& d) { return d.BundlePath(); })
        .Property("AssetBundle", [](D& d) { return d.AssetBundle(); })
        .Property("Signs", [](D& d) { return d.Signs(); })
        .Property("IsLoadAll", &D::IsLoadAll, &D::SetIsLoadAll);

    // Create takes a single string or a list first, then the same string and flag. Both forms
    // return a shared_ptr, so the script holds a share in the loader's lifetime.
    lua::ClassBuilder<ABDownLoader>(L, "ABDownLoader")
        .Static("Create",
                static_cast<std::shared_ptr<ABDownLoader> (*)(const std::string&, const std::string&, bool)>(
                    &ABDownLoader::Create),
                static_cast<std::shared_ptr<ABDownLoader> (*)(Paths, const std::string&, bool)>(
                    &ABDownLoader::Create))
        .Method("Load", &ABDownLoader::Load)
        .Method("AddSign", &ABDownLoader::AddSign)
        .Method("UnLoad", &ABDownLoader::UnLoad)
        .Property("Progress", &ABDownLoader::Progress)
        .Property("State", &ABDownLoader::State)
        .Property("Sign", [](ABDownLoader& d) { return d.Sign(); })
        .Property("LoadPath", [](ABDownLoader& d) { return d.LoadPath(); })
        .Field("FpsNum", &ABDownLoader::FpsNum);

    // The sign is fixed at construction. The object is made with make_shared, so Lua and C++ can
    // hold it together.
    lua::ClassBuilder<ABTemporary>(L, "ABTemporary")
        .Constructor([](const std::string& sign) { return std::make_shared<ABTemporary>(sign); })
        .Method("Temporary", &ABTemporary::Temporary)
        .Method("Destroy", &ABTemporary::Destroy);

    // The getter returns Assets by value and no setter is given, so a script reads the list but
    // cannot replace it.
    lua::ClassBuilder<AssetsList>(L, "AssetsList")
        .Base<kestrel::Behaviour>()
        .Property("Assets", [](AssetsList& a) { return a.Assets; });
}

}  // namespace ardenvale::bindings
