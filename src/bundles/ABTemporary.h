#pragma once
// Holds a changing set of bundles (with their dependencies) under one sign without loading them:
// whatever loads them later stays loaded while this holds them. Thread: main.

#include <string>
#include <vector>

namespace ardenvale {

class ABDLManager;

class ABTemporary {
public:
    explicit ABTemporary(std::string sign);

    /// Holds exactly the load list of `paths` (paths included): releases the sign on bundles that
    /// left it and adds it to bundles that joined it.
    void Temporary(const std::vector<std::string>& paths);
    /// Releases the sign on everything held; holds nothing.
    void Destroy();

    const std::string& Sign() const { return _sign; }
    /// The names held now.
    const std::vector<std::string>& List() const { return _list; }

private:
    std::string _sign;
    std::vector<std::string> _list;
    ABDLManager* _ABDLManager;
};

}  // namespace ardenvale
