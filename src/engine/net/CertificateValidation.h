#pragma once
// The process-wide decision on HTTPS server certificates. Every HTTPS connection the engine opens
// verifies the server's chain against the trusted roots and the certificate's names against the host
// it asked for, then asks this decision. Thread: the decision runs on the engine's transfer threads,
// so the callback must be safe to call from there; SetCallback may be called from any thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrel {

/// What standard validation found wrong with a server certificate (flags).
enum class SslPolicyErrors : unsigned {
    None = 0,
    RemoteCertificateNotAvailable = 1,
    RemoteCertificateNameMismatch = 2,
    RemoteCertificateChainErrors = 4,
};

constexpr SslPolicyErrors operator|(SslPolicyErrors a, SslPolicyErrors b) {
    return static_cast<SslPolicyErrors>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr SslPolicyErrors operator&(SslPolicyErrors a, SslPolicyErrors b) {
    return static_cast<SslPolicyErrors>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
inline SslPolicyErrors& operator|=(SslPolicyErrors& a, SslPolicyErrors b) {
    return a = a | b;
}
constexpr bool HasFlag(SslPolicyErrors set, SslPolicyErrors flag) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}
/// "None", or the set flags' names joined by ", ".
std::string ToString(SslPolicyErrors errors);

/// The server certificate under judgement.
struct CertificateInfo {
    std::string host;                        // the host name or address the connection asked for
    std::string subject;                     // "CN=localhost, O=Example" (most specific first)
    std::string issuer;                      // same form
    std::vector<uint8_t> der;                // the certificate, DER encoded
    std::vector<std::string> chainSubjects;  // leaf first; as far as it could be built
    std::string chainError;                  // why the chain failed (empty when it verified)
};

class CertificateValidation {
public:
    /// Decides whether to accept a certificate, given what validation found. The answer decides,
    /// whatever the errors. The callback must not throw (a throw rejects the certificate).
    using Callback = std::function<bool(const CertificateInfo& certificate, SslPolicyErrors errors)>;

    /// Installs the callback for every later HTTPS connection of the process; an empty function
    /// restores the default (accept exactly when there are no errors). Connections opened under the
    /// previous decision are not reused afterwards.
    static void SetCallback(Callback callback);
    static bool HasCallback();

    /// The decision: the callback's answer, or `errors == None` without a callback.
    static bool Decide(const CertificateInfo& certificate, SslPolicyErrors errors);

    /// Changes whenever the callback changes (connections remember under which one they were checked).
    static uint64_t generation();
    /// Used by the trusted-roots setting, which invalidates connections the same way.
    static void BumpGeneration();
};

}  // namespace kestrel
