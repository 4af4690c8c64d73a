#pragma once
// The listed types that the bindings do not export (yet), shared by the binding tests.

#include <map>
#include <set>
#include <string>

namespace {

// Listed types the client has nothing behind yet, with the reason. A script naming one gets nil.
inline const std::map<std::string, std::string> kNoFacility = {
    {"Action_string", "a delegate type: script functions convert to it, there is no class"},
};

}  // namespace
