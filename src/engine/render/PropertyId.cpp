/*
 * Hands out ids in order of first use from one function-local table, which pairs a name-to-id map
 * with a list of names indexed by id.
 */
#include "engine/render/PropertyId.h"

#include <unordered_map>
#include <vector>

namespace kestrel {

namespace {
struct Registry {
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> names;
};
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

int PropertyId::Get(const std::string& name) {
    auto& r = registry();
    // The candidate id is the list's size before the push, so with two names stored a third gets
    // 2. A known name keeps its id.
    auto [it, added] = r.ids.try_emplace(name, static_cast<int>(r.names.size()));
    if (added) r.names.push_back(name);
    return it->second;
}

const std::string& PropertyId::Name(int id) {
    static const std::string empty;
    auto& r = registry();
    return id >= 0 && static_cast<size_t>(id) < r.names.size() ? r.names[static_cast<size_t>(id)] : empty;
}

int PropertyId::Count() {
    return static_cast<int>(registry().names.size());
}

}  // namespace kestrel
