/*
 * Keeps one process-wide list of id and name pairs whose position is the draw order. Lookups scan
 * that list, so a layer's value is its current index and is not stored. Ids come from a counter
 * and stay the same when layers move, so a held id survives reordering.
 */
#include "engine/render/SortingLayer.h"

#include <algorithm>
#include <stdexcept>

namespace kestrel {

namespace {

struct Entry {
    int id;
    std::string name;
};

struct Registry {
    std::vector<Entry> order{{0, "Default"}};  // draw order
    int nextId = 1;
};

Registry& registry() {
    static Registry r;
    return r;
}

int IndexOf(int id) {
    const auto& o = registry().order;
    for (size_t i = 0; i < o.size(); ++i)
        if (o[i].id == id) return static_cast<int>(i);
    return -1;
}

}  // namespace

std::vector<SortingLayer> SortingLayer::layers() {
    std::vector<SortingLayer> out;
    const auto& o = registry().order;
    for (size_t i = 0; i < o.size(); ++i)
        out.push_back({o[i].id, o[i].name, static_cast<int>(i)});
    return out;
}

int SortingLayer::Add(const std::string& name) {
    if (name.empty()) throw std::invalid_argument("SortingLayer::Add: a sorting layer needs a name");
    // Zero is a valid id, so only a negative result means the name is new.
    if (int id = NameToID(name); id >= 0) return id;
    Registry& r = registry();
    r.order.push_back({r.nextId, name});
    return r.nextId++;
}

void SortingLayer::SetValue(int id, int value) {
    int from = IndexOf(id);
    if (from < 0)
        throw std::invalid_argument("SortingLayer::SetValue: no sorting layer has id " + std::to_string(id));
    auto& o = registry().order;
    // Copied before the erase, and the target is clamped to the shortened list: with three layers,
    // value 9 becomes 2, the last place.
    Entry e = o[static_cast<size_t>(from)];
    o.erase(o.begin() + from);
    int to = std::clamp(value, 0, static_cast<int>(o.size()));
    o.insert(o.begin() + to, e);
}

int SortingLayer::NameToID(const std::string& name) {
    for (const Entry& e : registry().order)
        if (e.name == name) return e.id;
    return -1;
}

std::string SortingLayer::IDToName(int id) {
    int i = IndexOf(id);
    return i < 0 ? std::string() : registry().order[static_cast<size_t>(i)].name;
}

bool SortingLayer::IsValid(int id) {
    return IndexOf(id) >= 0;
}

int SortingLayer::GetLayerValueFromID(int id) {
    int i = IndexOf(id);
    // The default layer can move, so its index is looked up: with it at 2, an unknown id yields 2.
    return i >= 0 ? i : std::max(0, IndexOf(0));
}

int SortingLayer::GetLayerValueFromName(const std::string& name) {
    return GetLayerValueFromID(NameToID(name));
}

void SortingLayer::Reset() {
    registry() = Registry{};
}

}  // namespace kestrel
