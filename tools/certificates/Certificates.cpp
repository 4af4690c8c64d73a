#include "certificates/Certificates.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace certificates {

namespace {

struct Free {
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using BioPtr = std::unique_ptr<BIO, Free>;

// Takes the oldest entry from the calling thread's OpenSSL error queue and removes it; with an
// empty queue the message ends in "unknown error".
[[noreturn]] void Fail(const std::string& what) {
    char buf[256] = "unknown error";
    if (unsigned long e = ERR_get_error()) ERR_error_string_n(e, buf, sizeof buf);
    throw std::runtime_error("certificates: " + what + ": " + buf);
}

// The pointer leads into the BIO's own buffer, which has no terminating zero, so the text is
// copied by length while the BIO still lives.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(len));
}

// Only the parse result counts; the 16 bytes are room for the larger of the two forms, an IPv6
// address.
bool IsIpAddress(const std::string& name) {
    unsigned char buf[16];
    return inet_pton(AF_INET, name.c_str(), buf) == 1 || inet_pton(AF_INET6, name.c_str(), buf) == 1;
}

// X509_add_ext stores a copy, so the extension made here stays owned by the smart pointer.
// Position -1 appends it.
void AddExtension(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
    std::unique_ptr<X509_EXTENSION, Free> ext(X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str()));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) Fail("extension " + value);
}

void AddName(X509_NAME* name, const char* field, const std::string& value) {
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
}

}  // namespace

KeyPtr NewKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) Fail("key generation");
    return key;
}

X509Ptr MakeCertificate(const CertificateSpec& spec, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
    X509Ptr cert(X509_new());
    if (!cert) Fail("X509_new");
    X509_set_version(cert.get(), X509_VERSION_3);
    // A random number of up to 63 bits is never negative and fits 8 bytes. It is written straight
    // into the certificate's own serial field.
    std::unique_ptr<BIGNUM, Free> serial(BN_new());
    if (!serial || BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
        Fail("serial number");
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // Counted from now: 2 days give 172800 seconds. The cast makes the multiplication run in long
    // instead of int.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(spec.days) * 24 * 3600);
    X509_set_pubkey(cert.get(), key);

    X509_NAME* name = X509_get_subject_name(cert.get());
    AddName(name, "O", spec.organization);
    AddName(name, "CN", spec.commonName);
    // Without an issuer the certificate names itself, so its subject must be complete before it is
    // copied as the issuer name.
    X509* issuerCert = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuerCert));

    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuerCert, cert.get(), nullptr, nullptr, 0);
    // "hash" is computed from the public key, which therefore has to be set by now. For an issued
    // certificate, "keyid" on the next line takes the identifier that the issuer's certificate
    // carries.
    AddExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
    AddExtension(cert.get(), &ctx, NID_authority_key_identifier, "keyid");
    if (spec.authority) {
        // A path length of 0 lets this authority sign end certificates but no further authorities.
        AddExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        AddExtension(cert.get(), &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature");
        AddExtension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth");
    }
    std::string san;
    for (const std::string& n : spec.names)
        san += (san.empty() ? "" : ",") + std::string(IsIpAddress(n) ? "IP:" : "DNS:") + n;
    if (!san.empty()) AddExtension(cert.get(), &ctx, NID_subject_alt_name, san);
    // The signature covers all fields and extensions, so it comes last. X509_sign returns the
    // signature's length, or 0 on failure.
    if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) <= 0) Fail("signing");
    return cert;
}

std::string CertificatePem(X509* certificate) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) Fail("writing a certificate");
    return BioText(bio.get());
}

// No cipher or passphrase is passed, so the PEM text holds the key unencrypted.
std::string PrivateKeyPem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        Fail("writing a key");
    return BioText(bio.get());
}

X509Ptr ReadCertificatePem(const std::string& pem) {
    // The BIO reads the string's memory without copying it, so pem must outlive it.
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    X509Ptr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!cert) Fail("reading a certificate");
    return cert;
}

KeyPtr ReadPrivateKeyPem(const std::string& pem) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key) Fail("reading a key");
    return key;
}

std::string SubjectText(X509* certificate) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) Fail("BIO_new");
    // RFC 2253 style prints the entries in reverse, so CN comes before O although O was added
    // first. The changed flags leave non-ASCII characters unescaped and put a space after each
    // comma.
    const unsigned long flags =
        (XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB & ~XN_FLAG_SEP_MASK) | XN_FLAG_SEP_CPLUS_SPC;
    X509_NAME_print_ex(bio.get(), X509_get_subject_name(certificate), 0, flags);
    return BioText(bio.get());
}

}  // namespace certificates
