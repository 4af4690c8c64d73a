#include "support/TestTls.h"

#include <arpa/inet.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace testing_support {

namespace {

struct Free {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using X509Ptr = std::unique_ptr<X509, Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Free>;
using BioPtr = std::unique_ptr<BIO, Free>;

[[noreturn]] void Fail(const std::string& what) {
    char buf[256] = "unknown error";
    if (unsigned long e = ERR_get_error()) ERR_error_string_n(e, buf, sizeof buf);
    throw std::runtime_error("TestTls: " + what + ": " + buf);
}

KeyPtr NewKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) Fail("key generation");
    return key;
}

std::string BioText(BIO* bio) {
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(len));
}

std::string CertPem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) Fail("writing certificate");
    return BioText(bio.get());
}

std::string KeyPem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        Fail("writing key");
    return BioText(bio.get());
}

X509Ptr ReadCert(const std::string& pem) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) Fail("reading certificate");
    return cert;
}

KeyPtr ReadKey(const std::string& pem) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key) Fail("reading key");
    return key;
}

std::string SubjectText(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    unsigned long flags =
        (XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB & ~XN_FLAG_SEP_MASK) | XN_FLAG_SEP_CPLUS_SPC;
    X509_NAME_print_ex(bio.get(), X509_get_subject_name(cert), 0, flags);
    return BioText(bio.get());
}

bool IsIpAddress(const std::string& name) {
    unsigned char buf[16];
    return inet_pton(AF_INET, name.c_str(), buf) == 1 || inet_pton(AF_INET6, name.c_str(), buf) == 1;
}

void AddExtension(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
    std::unique_ptr<X509_EXTENSION, Free> ext(X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str()));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) Fail("extension " + value);
}

struct CertRequest {
    std::string commonName;
    bool isAuthority = false;
    std::vector<std::string> names;  // subject alternative names
};

/// Makes a certificate for `key`, signed by `issuerKey` as `issuer` (both null: self-signed).
X509Ptr MakeCertificate(const CertRequest& req, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
    X509Ptr cert(X509_new());
    if (!cert) Fail("X509_new");
    X509_set_version(cert.get(), X509_VERSION_3);
    std::unique_ptr<BIGNUM, Free> serial(BN_new());
    if (!serial || BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
        Fail("serial number");
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);

    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Ardenvale Tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(req.commonName.c_str()), -1, -1, 0);
    X509* issuerCert = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuerCert));

    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuerCert, cert.get(), nullptr, nullptr, 0);
    AddExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
    AddExtension(cert.get(), &ctx, NID_authority_key_identifier, "keyid");
    if (req.isAuthority) {
        AddExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth");
    }
    if (!req.names.empty()) {
        std::string san;
        for (auto& n : req.names) {
            if (!san.empty()) san += ",";
            san += (IsIpAddress(n) ? "IP:" : "DNS:") + n;
        }
        AddExtension(cert.get(), &ctx, NID_subject_alt_name, san);
    }
    if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) <= 0) Fail("signing");
    return cert;
}

TlsIdentity ToIdentity(X509* cert, EVP_PKEY* key) {
    return {CertPem(cert), KeyPem(key), SubjectText(cert)};
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("TestTls: cannot write " + path.string());
}

}  // namespace

std::filesystem::path TlsIdentity::WriteFiles(const std::filesystem::path& dir,
                                              const std::string& baseName) const {
    std::filesystem::create_directories(dir);
    auto cert = dir / (baseName + ".crt");
    WriteText(cert, certificatePem);
    WriteText(dir / (baseName + ".key"), privateKeyPem);
    return cert;
}

TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName) {
    KeyPtr key = NewKey();
    X509Ptr cert = MakeCertificate({commonName, true, {}}, key.get(), nullptr, nullptr);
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
    X509Ptr caCert = ReadCert(root_.certificatePem);
    KeyPtr caKey = ReadKey(root_.privateKeyPem);
    KeyPtr key = NewKey();
    std::string cn = !commonName.empty() ? commonName : (names.empty() ? "server" : names.front());
    X509Ptr cert = MakeCertificate({cn, false, names}, key.get(), caCert.get(), caKey.get());
    return ToIdentity(cert.get(), key.get());
}

TlsIdentity MakeSelfSignedServer(const std::vector<std::string>& names, const std::string& commonName) {
    KeyPtr key = NewKey();
    std::string cn = !commonName.empty() ? commonName : (names.empty() ? "server" : names.front());
    X509Ptr cert = MakeCertificate({cn, false, names}, key.get(), nullptr, nullptr);
    return ToIdentity(cert.get(), key.get());
}

}  // namespace testing_support
