/*
 * Appends a fixed IPv4 tag to the host, without any lookup.
 */
#include "net/IPv6Utils.h"

namespace ardenvale {

std::string IPv6Utils::GetIPv6(const std::string& host, const std::string& port) {
    return host + "&&ipv4";
}

}  // namespace ardenvale
