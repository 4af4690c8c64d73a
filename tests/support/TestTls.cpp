/*
 * Makes keys and certificates through the certificates helpers and hands them out as PEM text. The
 * authority and the server functions follow the same path: a new key, MakeCertificate, then
 * ToIdentity. An authority stores only its own identity, so IssueServer parses that text back on
 * each call, and one authority can sign several certificates.
 */
#include "support/TestTls.h"

#include <fstream>
#include <stdexcept>

#include "certificates/Certificates.h"

namespace testing_support {

namespace {

using certificates::KeyPtr;
using certificates::NewKey;
using certificates::X509Ptr;

/// A certificate of the tests' organization, valid for two days.
X509Ptr MakeCertificate(const std::string& commonName, bool authority, const std::vector<std::string>& names,
                        EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
    // Organization and the two-day validity are fixed here for all callers. A null issuer with a
    // null issuerKey gives a certificate signed with its own key.
    return certificates::MakeCertificate({"Ardenvale Tests", commonName, authority, names, 2}, key, issuer,
                                         issuerKey);
}

TlsIdentity ToIdentity(X509* cert, EVP_PKEY* key) {
    return {certificates::CertificatePem(cert), certificates::PrivateKeyPem(key),
            certificates::SubjectText(cert)};
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open shows up here too, since the stream stays failed through the write.
    if (!out) throw std::runtime_error("TestTls: cannot write " + path.string());
}

}  // namespace

std::filesystem::path TlsIdentity::WriteFiles(const std::filesystem::path& dir,
                                              const std::string& baseName) const {
    std::filesystem::create_directories(dir);
    // The suffix is appended to the name rather than replacing an extension: "ca.test" gives
    // ca.test.crt.
    auto cert = dir / (baseName + ".crt");
    WriteText(cert, certificatePem);
    WriteText(dir / (baseName + ".key"), privateKeyPem);
    return cert;
}

TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName) {
    KeyPtr key = NewKey();
    X509Ptr cert = MakeCertificate(commonName, true, {}, key.get(), nullptr, nullptr);
    root_ = ToIdentity(cert.get(), key.get());
}

std::filesystem::path TestCertificateAuthority::WriteRoot(const std::filesystem::path& dir,
                                                          const std::string& baseName) const {
    std::filesystem::create_directories(dir);
    auto path = dir / (baseName + ".crt");
    WriteText(path, root_.certificatePem);
    return path;
}

TlsIdentity TestCertificateAuthority::IssueServer(const std::vector<std::string>& names,
                                                  const std::string& commonName) const {
    X509Ptr caCert = certificates::ReadCertificatePem(root_.certificatePem);
    KeyPtr caKey = certificates::ReadPrivateKeyPem(root_.privateKeyPem);
    KeyPtr key = NewKey();
    std::string cn = !commonName.empty() ? commonName : (names.empty() ? "server" : names.front());
    X509Ptr cert = MakeCertificate(cn, false, names, key.get(), caCert.get(), caKey.get());
    return ToIdentity(cert.get(), key.get());
}

TlsIdentity MakeSelfSignedServer(const std::vector<std::string>& names, const std::string& commonName) {
    KeyPtr key = NewKey();
    std::string cn = !commonName.empty() ? commonName : (names.empty() ? "server" : names.front());
    X509Ptr cert = MakeCertificate(cn, false, names, key.get(), nullptr, nullptr);
    return ToIdentity(cert.get(), key.get());
}

}  // namespace testing_support
