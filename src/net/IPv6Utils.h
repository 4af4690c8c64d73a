#pragma once
// Which address family to use for a game-server host on platforms that may need IPv6.

#include <string>

namespace ardenvale {

class IPv6Utils {
public:
    /// "<host>&&<family>", family "ipv4" or "ipv6". This platform answers "ipv4" for every host; a
    /// platform with its own lookup returns the host to use and its family in the same form.
    static std::string GetIPv6(const std::string& host, const std::string& port);
};

}  // namespace ardenvale
