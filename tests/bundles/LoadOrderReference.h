#pragma once
// The load-list walk written the plain way (lists, indices counted from the back, linear searches),
// step for step as the bundle manager's contract states it; and manifests shaped like a real game's.
// Tests compare the manager's fast walk against the plain one; the benchmark times both.

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/AssetBundleManifest.h"

namespace bundles_test {

inline std::vector<std::string> ReferenceLoadOrder(
    const std::vector<std::string>& paths,
    const std::function<std::vector<std::string>(const std::string&)>& deps) {
    std::vector<std::string> L = paths;
    std::map<std::string, std::vector<std::string>> R;
    auto contains = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    for (size_t i = 1; i <= L.size(); ++i) {
        const std::string item = L[L.size() - i];
        for (const std::string& d : deps(item)) {
            auto it = std::find(L.begin(), L.end(), d);
            if (it == L.end()) {
                L.insert(L.begin(), d);
                continue;
            }
            const size_t index = static_cast<size_t>(it - L.begin());
            if (!contains(R[d], item)) R[d].push_back(item);
            if (!contains(R[item], d) && index > L.size() - i) {
                L.erase(L.begin() + static_cast<std::ptrdiff_t>(index));
                L.insert(L.begin(), d);
                --i;
            }
        }
    }
    return L;
}

/// `count` bundles named under `prefix`: a few base bundles (shaders, fonts, common atlases) that
/// nearly everything uses, shared textures and materials used by many, and leaf prefabs, windows and
/// scenes that use several of those; popular shared bundles are picked more often, some leaves use
/// other leaves, and a few shared pairs depend on each other.
inline std::vector<kestrel::AssetBundleManifest::Bundle> GenerateManifest(const std::string& prefix,
                                                                          int count, uint32_t seed) {
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto skewed = [&](int n) {  // popular first: index = n * u^2
        double u = std::uniform_real_distribution<double>(0, 1)(rng);
        return std::min(n - 1, static_cast<int>(n * u * u));
    };
    const int bases = std::max(2, count / 20);
    const int shared = std::max(2, count * 35 / 100);
    const int leaves = std::max(1, count - bases - shared);
    std::vector<kestrel::AssetBundleManifest::Bundle> out;
    std::vector<std::set<std::string>> deps;
    auto add = [&](std::string name) {
        out.push_back({std::move(name), {}});
        deps.emplace_back();
    };
    auto link = [&](size_t from, size_t to) {
        if (from == to || !deps[from].insert(out[to].first).second) return;
        out[from].second.push_back(out[to].first);
    };
    for (int i = 0; i < bases; ++i) {
        add(prefix + "base/shared" + std::to_string(i));
        if (i > 0 && uniform(0, 1)) link(static_cast<size_t>(i), static_cast<size_t>(uniform(0, i - 1)));
    }
    for (int i = 0; i < shared; ++i) {
        add(prefix + "tex/t" + std::to_string(i));
        const size_t self = out.size() - 1;
        for (int k = uniform(1, 2); k > 0; --k)
            link(self, static_cast<size_t>(skewed(bases)));
        if (i > 0 && uniform(0, 3) == 0) link(self, static_cast<size_t>(bases + skewed(i)));
    }
    for (int i = 0; i < leaves; ++i) {
        add(prefix + "ui/p" + std::to_string(i) + ".prefab");
        const size_t self = out.size() - 1;
        for (int k = uniform(2, 6); k > 0; --k)
            link(self, static_cast<size_t>(bases + skewed(shared)));
        for (int k = uniform(1, 2); k > 0; --k)
            link(self, static_cast<size_t>(skewed(bases)));
        if (i > 0 && uniform(0, 19) == 0) link(self, static_cast<size_t>(bases + shared + uniform(0, i - 1)));
    }
    for (int k = 0; k < std::max(1, count / 200); ++k) {  // mutual pairs
        const size_t a = static_cast<size_t>(bases + uniform(0, shared - 1));
        const size_t b = static_cast<size_t>(bases + uniform(0, shared - 1));
        link(a, b);
        link(b, a);
    }
    return out;
}

}  // namespace bundles_test
