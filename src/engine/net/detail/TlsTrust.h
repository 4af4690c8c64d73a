#pragma once
// The roots web requests trust and the check every secure connection makes with them: the chain,
// then the host name, then the process's certificate decision. Web request code only.

#include <memory>
#include <string>

#include "engine/net/CertificateValidation.h"

namespace kestrel::detail {

/// What one request's TLS verification found; shared with the connection's SSL context.
struct TlsCheck {
    std::string host;
    bool checked = false;
    bool rejected = false;
    SslPolicyErrors errors = SslPolicyErrors::None;
};

/// Sets up a connection's SSL context (an `SSL_CTX*`, as curl hands it over) to trust the current
/// roots and to make our check, recording into `check`; false with `error` when the roots cannot
/// be loaded.
bool AttachTlsCheck(void* sslContext, const std::shared_ptr<TlsCheck>& check, std::string* error);

/// Trusts the certificates in `caFile` from now on, besides the system's roots unless
/// `replaceSystemRoots`; throws std::runtime_error (and keeps the roots) when the file cannot be loaded.
void SetTrustedRoots(const std::string& caFile, bool replaceSystemRoots);

}  // namespace kestrel::detail
