/*
 * Verifies server certificates for curl's TLS connections in place of OpenSSL's default check.
 * AttachTlsCheck gives an SSL context the shared root store and a TlsCheck; during the handshake
 * VerifyServerCertificate tests the chain and the host, passes its findings to
 * CertificateValidation::Decide and records the verdict in that TlsCheck. The store is reference
 * counted and guarded by one mutex, so SetTrustedRoots can swap it while contexts still use the
 * former one.
 */
#include "engine/net/detail/TlsTrust.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <mutex>
#include <stdexcept>

namespace kestrel::detail {

namespace {

// Called by OpenSSL when an SSL context is freed; drops that context's share of the TlsCheck.
// `ptr` is null for a context that never had one, and deleting null does nothing.
void FreeTlsCheck(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<std::shared_ptr<TlsCheck>*>(ptr);
}

// The static asks OpenSSL for a slot once per process. A new index on each call would hide the
// holder stored under the earlier one.
int TlsCheckIndex() {
    static int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeTlsCheck);
    return index;
}

// Empties the calling thread's OpenSSL error queue, oldest first, and joins the entries with "; ".
std::string OpenSslErrors() {
    std::string out;
    unsigned long e;
    while ((e = ERR_get_error()) != 0) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!out.empty()) out += "; ";
        out += buf;
    }
    return out.empty() ? "no certificates found" : out;
}

/// Trusted roots, built once per setting and shared by every connection.
struct TrustState {
    // Guards the fields below; hold it for reads too.
    std::mutex mutex;
    std::string caFile;
    bool replaceSystemRoots = false;
    X509_STORE* store = nullptr;  // owned reference
};

// Allocated on the heap and not destroyed, so a thread still in a handshake during static teardown
// finds it intact.
TrustState& Trust() {
    static TrustState* state = new TrustState();
    return *state;
}

X509_STORE* BuildStore(const std::string& caFile, bool replaceSystemRoots, std::string* error) {
    X509_STORE* store = X509_STORE_new();
    if (!store) {
        *error = "out of memory";
        return nullptr;
    }
    // Errors left over from earlier calls on this thread would otherwise show up in this load's
    // message.
    ERR_clear_error();
    if (!replaceSystemRoots && X509_STORE_set_default_paths(store) != 1) {
        // No system roots is not fatal: the extra bundle may be all that is trusted.
        ERR_clear_error();
    }
    if (!caFile.empty() && X509_STORE_load_file(store, caFile.c_str()) != 1) {
        *error = OpenSslErrors();
        X509_STORE_free(store);
        return nullptr;
    }
    return store;
}

/// A new reference to the current trusted store, or null with `error`.
X509_STORE* AcquireStore(std::string* error) {
    auto& t = Trust();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Built on first use. A failed build leaves the store null, so the next connection tries
    // again.
    if (!t.store) t.store = BuildStore(t.caFile, t.replaceSystemRoots, error);
    if (!t.store) return nullptr;
    // Taken under the lock: otherwise SetTrustedRoots could free the store before the caller had
    // its own reference.
    X509_STORE_up_ref(t.store);
    return t.store;
}

std::string NameText(const X509_NAME* name) {
    if (!name) return {};
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return {};
    // RFC 2253 order puts the last name part first. Dropping the MSB escape keeps non-ASCII bytes
    // as they are, and the separator becomes a comma and a space: "CN=example.org, O=Example".
    unsigned long flags =
        (XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB & ~XN_FLAG_SEP_MASK) | XN_FLAG_SEP_CPLUS_SPC;
    X509_NAME_print_ex(bio, name, 0, flags);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    // `data` points into the BIO's own buffer, so it is copied before BIO_free.
    std::string out(data ? data : "", len > 0 ? static_cast<size_t>(len) : 0);
    BIO_free(bio);
    return out;
}

bool HostMatches(X509* leaf, std::string host) {
    if (host.empty()) return false;
    // "example.org." names the same host as "example.org", but certificates carry it without the
    // dot.
    if (host.size() > 1 && host.back() == '.') host.pop_back();
    unsigned char addr[16];
    // A literal address has to match an IP entry of the certificate. Anything else is matched as a
    // DNS name, where "*.example.org" may match but "w*.example.org" does not.
    if (inet_pton(AF_INET, host.c_str(), addr) == 1 || inet_pton(AF_INET6, host.c_str(), addr) == 1)
        return X509_check_ip_asc(leaf, host.c_str(), 0) == 1;
    return X509_check_host(leaf, host.data(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) ==
           1;
}

/// Replaces OpenSSL's chain check for our connections: chain, then host, then the process decision.
int VerifyServerCertificate(X509_STORE_CTX* ctx, void* arg) {
    auto* check = static_cast<TlsCheck*>(arg);
    // No exception may unwind through OpenSSL's C frames, so the handler below turns one into a
    // rejection.
    try {
        CertificateInfo info;
        info.host = check->host;
        SslPolicyErrors errors = SslPolicyErrors::None;
        X509* leaf = X509_STORE_CTX_get0_cert(ctx);
        // The result is only noted here, since Decide has the last word. This call also builds the
        // chain that is read further down.
        int chainOk = X509_verify_cert(ctx);
        if (!leaf) {
            errors |= SslPolicyErrors::RemoteCertificateNotAvailable;
        } else {
            if (chainOk != 1) {
                errors |= SslPolicyErrors::RemoteCertificateChainErrors;
                info.chainError = X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
            }
            if (!HostMatches(leaf, check->host)) errors |= SslPolicyErrors::RemoteCertificateNameMismatch;
            info.subject = NameText(X509_get_subject_name(leaf));
            info.issuer = NameText(X509_get_issuer_name(leaf));
            int len = i2d_X509(leaf, nullptr);
            if (len > 0) {
                info.der.resize(static_cast<size_t>(len));
                // i2d_X509 moves the pointer it is given past the bytes it wrote, hence the
                // separate `p`.
                unsigned char* p = info.der.data();
                i2d_X509(leaf, &p);
            }
            STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx);
            // Without a built chain, the certificates the server sent are listed instead.
            if (!chain || sk_X509_num(chain) == 0) chain = X509_STORE_CTX_get0_untrusted(ctx);
            if (chain)
                for (int i = 0; i < sk_X509_num(chain); ++i)
                    info.chainSubjects.push_back(NameText(X509_get_subject_name(sk_X509_value(chain, i))));
            if (info.chainSubjects.empty()) info.chainSubjects.push_back(info.subject);
        }
        // Asked even when no error was found, so the process can also refuse a certificate that
        // passed both checks.
        bool accept = CertificateValidation::Decide(info, errors);
        check->checked = true;
        check->errors = errors;
        check->rejected = !accept;
        if (accept) {
            // Clears a chain error that the decision overruled, so the connection's verify result
            // agrees with the return value.
            X509_STORE_CTX_set_error(ctx, X509_V_OK);
            return 1;
        }
        // A wrong host or a refusal by the process leaves no chain error behind; the failed
        // handshake still needs a cause.
        if (X509_STORE_CTX_get_error(ctx) == X509_V_OK)
            X509_STORE_CTX_set_error(ctx, HasFlag(errors, SslPolicyErrors::RemoteCertificateNameMismatch)
                                              ? X509_V_ERR_HOSTNAME_MISMATCH
                                              : X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    } catch (...) {
        check->checked = true;
        check->rejected = true;
        X509_STORE_CTX_set_error(ctx, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
}

}  // namespace

bool AttachTlsCheck(void* sslContext, const std::shared_ptr<TlsCheck>& check, std::string* error) {
    auto* ctx = static_cast<SSL_CTX*>(sslContext);
    X509_STORE* store = AcquireStore(error);
    if (!store) return false;
    SSL_CTX_set_cert_store(ctx, store);  // takes our reference

    int index = TlsCheckIndex();
    // Setting ex data does not free the previous value, so a holder from an earlier call is
    // deleted first.
    delete static_cast<std::shared_ptr<TlsCheck>*>(SSL_CTX_get_ex_data(ctx, index));
    auto* holder = new std::shared_ptr<TlsCheck>(check);
    SSL_CTX_set_ex_data(ctx, index, holder);
    // With SSL_VERIFY_PEER a 0 from the callback ends the handshake.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    // The callback gets a bare pointer; the holder in the context's ex data keeps the TlsCheck
    // alive for as long as the context.
    SSL_CTX_set_cert_verify_callback(ctx, VerifyServerCertificate, holder->get());
    return true;
}

void SetTrustedRoots(const std::string& caFile, bool replaceSystemRoots) {
    std::string error;
    // Loaded before the lock is taken and before anything changes: a bad file throws with the old
    // roots still in place, and connections don't wait for the disk.
    X509_STORE* store = BuildStore(caFile, replaceSystemRoots, &error);
    if (!store) throw std::runtime_error("Cannot load trusted certificates from '" + caFile + "': " + error);
    auto& t = Trust();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Gives up only our own reference; contexts that already hold the old store keep it until they
    // are freed.
    if (t.store) X509_STORE_free(t.store);
    t.store = store;
    t.caFile = caFile;
    t.replaceSystemRoots = replaceSystemRoots;
}

}  // namespace kestrel::detail
