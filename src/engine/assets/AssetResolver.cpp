/*
 * Remembers the name each asset was loaded under in a table keyed by object address. Entries hold
 * the object weakly, so being listed does not keep an asset alive; lookups and occasional sweeps
 * drop the dead ones.
 */
#include "engine/assets/AssetResolver.h"

#include <unordered_map>

namespace kestrel {

namespace {

struct NameEntry {
    std::weak_ptr<const Object> object;  // tells a live entry from one whose address was reused
    std::string name;
};

struct NameTable {
    std::unordered_map<const Object*, NameEntry> entries;
    size_t pruneAt = 64;
};

NameTable& Names() {
    static NameTable table;
    return table;
}

}  // namespace

std::string StoredAssetName(const Object& asset) {
    auto& entries = Names().entries;
    auto it = entries.find(&asset);
    if (it == entries.end()) return {};
    auto held = it->second.object.lock();
    // A new object can sit at a dead one's address. The old weak pointer then locks to null, and
    // the stale name is dropped instead of being returned for the newcomer.
    if (held.get() != &asset) {
        entries.erase(it);
        return {};
    }
    return it->second.name;
}

void SetStoredAssetName(const Object& asset, const std::string& name) {
    auto& table = Names();
    std::weak_ptr<const Object> self = asset.weak_from_this();
    if (self.expired()) return;  // only shared objects are assets
    table.entries[&asset] = NameEntry{std::move(self), name};
    if (table.entries.size() >= table.pruneAt) {
        for (auto it = table.entries.begin(); it != table.entries.end();)
            it = it->second.object.expired() ? table.entries.erase(it) : std::next(it);
        // Doubling spreads the cost of sweeps over many insertions: 40 survivors put the next
        // sweep at 80 entries, 10 survivors at 64.
        table.pruneAt = std::max<size_t>(64, table.entries.size() * 2);
    }
}

}  // namespace kestrel
