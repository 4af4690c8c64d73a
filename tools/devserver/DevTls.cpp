#include "DevTls.h"

namespace devserver {

DevTls DevTls::Make(const std::vector<std::string>& names, int days) {
    const std::string organization = "Ardenvale Development";
    DevTls tls;
    KeyPtr caKey = certificates::NewKey();
    tls.caCertificate = certificates::MakeCertificate(
        {organization, "Ardenvale Development CA", true, {}, days}, caKey.get(), nullptr, nullptr);
    tls.serverKey = certificates::NewKey();
    tls.serverCertificate = certificates::MakeCertificate(
        {organization, names.empty() ? "localhost" : names.front(), false, names, days}, tls.serverKey.get(),
        tls.caCertificate.get(), caKey.get());
    return tls;  // the authority's key ends here: nothing else is ever signed with it
}

std::string DevTls::CaPem() const {
    return certificates::CertificatePem(caCertificate.get());
}

}  // namespace devserver
