#pragma once
// Sorting layers: named, ordered groups that renderers and canvases drawn by cameras sort by
// before their sorting order. The list always starts with "Default" (id 0); layers added later draw
// after the ones before them unless moved. An id stays with its layer for the life of the process;
// a layer's value is its place in the list. Thread: main.

#include <string>
#include <vector>

namespace kestrel {

class SortingLayer {
public:
    int id = 0;
    std::string name;
    /// Place in the draw order (0 first).
    int value = 0;

    /// Every layer in draw order.
    static std::vector<SortingLayer> layers();
    /// Appends a layer (drawn after every existing one) and returns its id. Adding a name that
    /// exists returns the existing layer's id. Throws std::invalid_argument for an empty name.
    static int Add(const std::string& name);
    /// Moves a layer to draw order `value` (clamped to the list); "Default" can move as well.
    /// Throws std::invalid_argument for an unknown id.
    static void SetValue(int id, int value);
    /// The id of the layer called `name`, or -1 when there is none.
    static int NameToID(const std::string& name);
    /// The name of a layer, or "" for an unknown id.
    static std::string IDToName(int id);
    static bool IsValid(int id);
    /// The draw order of a layer; an unknown id sorts as "Default".
    static int GetLayerValueFromID(int id);
    static int GetLayerValueFromName(const std::string& name);
    /// Back to the "Default" layer alone (tests).
    static void Reset();
};

}  // namespace kestrel
