#pragma once
// X.509 certificates made on the spot: P-256 keys, SHA-256 signatures, an authority or a server
// certificate whose alternative names are DNS names or IP addresses. For development servers and
// tests, never for anything shipped.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace certificates {

struct OpenSslFree {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using X509Ptr = std::unique_ptr<X509, OpenSslFree>;
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree>;

struct CertificateSpec {
    std::string organization;
    std::string commonName;
    bool authority = false;          // may sign certificates (one level below it)
    std::vector<std::string> names;  // subject alternative names: DNS names or IP addresses
    int days = 2;                    // valid from an hour ago for this many days
};

/// A new P-256 key. Throws std::runtime_error with OpenSSL's reason, as every function here does.
KeyPtr NewKey();
/// A certificate for `key` as `spec` describes, signed by `issuerKey` as `issuer`; self-signed
/// when both are null.
X509Ptr MakeCertificate(const CertificateSpec& spec, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey);

std::string CertificatePem(X509* certificate);
std::string PrivateKeyPem(EVP_PKEY* key);
X509Ptr ReadCertificatePem(const std::string& pem);
KeyPtr ReadPrivateKeyPem(const std::string& pem);
/// The subject as "CN=..., O=..." (most specific first).
std::string SubjectText(X509* certificate);

}  // namespace certificates
