#pragma once
// Process-wide registry of shader property names: every name gets a small stable integer the first
// time it is asked for. Materials, property blocks, global values and the devices key values by it.
// Thread: main (the registry is not locked).

#include <string>

namespace kestrel {

struct PropertyId {
    /// The id of `name`, registering it on first use. Ids start at 0 and are dense.
    static int Get(const std::string& name);
    /// The name of a registered id ("" for an unknown one).
    static const std::string& Name(int id);
    /// Number of names registered so far.
    static int Count();
};

}  // namespace kestrel
