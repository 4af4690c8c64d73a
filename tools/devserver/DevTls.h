#pragma once
// The development certificate authority and the server certificate it signs, made fresh at every
// start with OpenSSL. Only the authority's certificate leaves the process (a file the client trusts);
// the private keys stay in memory.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace devserver {

struct OpenSslFree {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using X509Ptr = std::unique_ptr<X509, OpenSslFree>;
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree>;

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
