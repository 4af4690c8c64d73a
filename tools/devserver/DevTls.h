#pragma once
// The development certificate authority and the server certificate it signs, made fresh at every
// start with OpenSSL. Only the authority's certificate leaves the process (a file the client trusts);
// the private keys stay in memory.

#include <string>
#include <vector>

#include "certificates/Certificates.h"

namespace devserver {

using certificates::KeyPtr;
using certificates::X509Ptr;

struct DevTls {
    X509Ptr caCertificate;
    X509Ptr serverCertificate;
    KeyPtr serverKey;

    /// A new P-256 authority and a server certificate for `names` (DNS names or IP addresses), valid
    /// from an hour ago for `days` days. Throws std::runtime_error with OpenSSL's reason.
    static DevTls Make(const std::vector<std::string>& names, int days = 7);

    /// The authority's certificate as PEM text.
    std::string CaPem() const;
};

}  // namespace devserver
