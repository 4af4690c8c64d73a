#pragma once
// Bundles as the client meets them: real bundle files (8-byte prefix, hashed lower-cased names) in a
// temporary package directory, a manifest bundle "streamingassets" read by the real manager, and
// frames driven by hand.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bundles/ABDLManager.h"
#include "bundles/ABDownLoader.h"
#include "common/AssetDataPath.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleFormat.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Application.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"
#include "update/HotFixVersion.h"

namespace bundles_test {

using ardenvale::ABDLManager;
using ardenvale::ABDownLoader;
using ardenvale::DownLoader;
using ardenvale::DownLoaderState;

class BundleTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ardenvale::AssetDataPath::SandPath = package.str();
        ardenvale::AssetDataPath::IsAssetBundle = true;
        ardenvale::AssetDataPath::IsLog = true;
        kestrel::Application::persistentDataPath = data.str();
    }

    /// The bytes of a bundle file: 8 bytes to skip, then the container.
    static std::string FileBytes(const std::string& name,
                                 const std::vector<std::pair<std::string, std::string>>& texts) {
        kestrel::AssetBundleBuilder b(name);
        for (const auto& [asset, text] : texts)
            b.Add(kestrel::AssetKind::Text, asset, text);
        std::vector<uint8_t> bytes = b.Build();
        return "ABCDEFGH" + std::string(bytes.begin(), bytes.end());
    }
    /// Writes the bundle `name` holding text assets (asset name → text) into `dir` (the package when
    /// not given), under its hashed name.
    void Bundle(const std::string& name, const std::vector<std::pair<std::string, std::string>>& texts,
                const testing_support::TempDir* dir = nullptr) {
        (dir ? *dir : package).Write(ardenvale::HotFixFormat::GetMd5ByString(name), FileBytes(name, texts));
    }
    /// A bundle with one text asset named after it.
    void Bundle(const std::string& name) { Bundle(name, {{name + ".txt", "content of " + name}}); }

    /// Writes the manifest bundle and bundles for every name of it, then reads it.
    void Build(const std::vector<kestrel::AssetBundleManifest::Bundle>& bundles) {
        kestrel::AssetBundleBuilder b("streamingassets");
        b.Add(kestrel::AssetKind::Manifest, "AssetBundleManifest",
              kestrel::AssetBundleManifest::Write(bundles));
        std::vector<uint8_t> bytes = b.Build();
        package.Write(ardenvale::HotFixFormat::GetMd5ByString("streamingassets"),
                      "ABCDEFGH" + std::string(bytes.begin(), bytes.end()));
        for (const auto& entry : bundles)
            Bundle(entry.first);
        Manager().WriteDependencies();
    }

    static ABDLManager& Manager() { return *ABDLManager::GetInstance(); }
    static size_t Open() { return kestrel::AssetBundle::openCount(); }
    /// Names of the open bundles, sorted.
    static std::vector<std::string> OpenNames() {
        std::vector<std::string> names;
        for (const auto& b : kestrel::AssetBundle::GetAllLoadedAssetBundles())
            names.push_back(b->name());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string TextOf(const DownLoader::Asset& asset) {
        auto text = std::dynamic_pointer_cast<kestrel::TextAsset>(asset);
        return text ? std::string(text->text()) : std::string("<none>");
    }
    std::vector<std::string> Errors() const { return Logged(kestrel::LogType::Error); }

    testing_support::TempDir package;  // the packaged assets (AssetDataPath::SandPath)
    testing_support::TempDir data;     // the writable data directory
};

}  // namespace bundles_test
