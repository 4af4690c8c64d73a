/*
 * Works out the difference between the bundles held now and those wanted, and changes signs only
 * where the two differ, without starting a load.
 */
#include "bundles/ABTemporary.h"

#include <algorithm>
#include <unordered_set>

#include "bundles/ABDLManager.h"

namespace ardenvale {

ABTemporary::ABTemporary(std::string sign)
    : _sign(std::move(sign)), _ABDLManager(ABDLManager::GetInstance()) {}

void ABTemporary::Temporary(const std::vector<std::string>& paths) {
    const std::vector<std::string> wanted = _ABDLManager->GetDependencies(paths, true);
    const std::unordered_set<std::string> wantedSet(wanted.begin(), wanted.end());
    std::vector<std::string> kept;
    for (const std::string& name : _list) {
        // Holding a and b and wanting b and c, this keeps b, releases a, and the second loop signs
        // c. An unchanged bundle never loses its sign in between, so it cannot unload here.
        if (wantedSet.count(name))
            kept.push_back(name);
        else
            _ABDLManager->DownLoader(name)->UnLoad(_sign);
    }
    const std::unordered_set<std::string> held(kept.begin(), kept.end());
    for (const std::string& name : wanted) {
        if (held.count(name)) continue;
        _ABDLManager->DownLoader(name)->AddSign(_sign);
        kept.push_back(name);
    }
    _list = std::move(kept);
}

void ABTemporary::Destroy() {
    for (const std::string& name : _list)
        _ABDLManager->DownLoader(name)->UnLoad(_sign);
    _list.clear();
}

}  // namespace ardenvale
