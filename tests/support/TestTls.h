#pragma once
// Certificates made at test time: a test certificate authority, server certificates it signs, and
// self-signed certificates. Keys are P-256; certificates are valid from an hour ago for two days.

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

/// A certificate with its private key, both PEM encoded.
struct TlsIdentity {
    std::string certificatePem;
    std::string privateKeyPem;
    std::string subject;  // "CN=..., O=..." (most specific first)

    /// Writes <dir>/<baseName>.crt and <dir>/<baseName>.key; returns the certificate's path.
    std::filesystem::path WriteFiles(const std::filesystem::path& dir, const std::string& baseName) const;
};

class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(const std::string& commonName = "Ardenvale Test CA");

    /// The authority's own certificate (the root to trust) and key.
    const TlsIdentity& root() const { return root_; }
    /// Writes the root certificate to <dir>/<baseName>.crt; returns its path (a CA bundle of one).
    std::filesystem::path WriteRoot(const std::filesystem::path& dir,
                                    const std::string& baseName = "test-ca") const;

    /// A server certificate signed by this authority. Each name is a DNS name, or an IPv4/IPv6 address
    /// (written as an IP address entry). The common name is the first name unless given.
    TlsIdentity IssueServer(const std::vector<std::string>& names, const std::string& commonName = "") const;

private:
    TlsIdentity root_;
};

/// A server certificate for `names` that signs itself (no authority vouches for it).
TlsIdentity MakeSelfSignedServer(const std::vector<std::string>& names, const std::string& commonName = "");

}  // namespace testing_support
