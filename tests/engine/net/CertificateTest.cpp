/*
 * Tests how HTTPS requests judge a server's certificate, using local TLS servers with certificates
 * made for each test. Chain and name problems are gathered as flags; then either the default rule
 * applies, which refuses a certificate with errors, or an installed callback decides. The callback
 * and the trusted CA file are set through static functions and stay in force from one request to
 * the next, so tests set them before fetching and the fixture removes the callback afterwards. The
 * servers' request lists show whether anything reached them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <optional>

#include "NetTestSupport.h"
#include "engine/net/CertificateValidation.h"
#include "engine/net/WebRequest.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/TestTls.h"

using namespace kestrel;
using testing::HasSubstr;
using testing_support::LocalHttpServer;
using testing_support::TlsIdentity;

namespace {

// Holds what the recording callback was given. The call count tells a callback that did not run
// from one that saw no errors, since both leave the flags at None.
struct Seen {
    CertificateInfo info;
    SslPolicyErrors errors = SslPolicyErrors::None;
    int calls = 0;
};

class CertificateTest : public net_test::NetTest {
protected:
    void TearDown() override {
        // The recording callback captures the fixture, so it must be removed before the fixture is
        // destroyed.
        CertificateValidation::SetCallback(nullptr);
        NetTest::TearDown();
    }

    /// An HTTPS server presenting `identity`, answering "/ok" with "secure".
    std::unique_ptr<LocalHttpServer> Serve(const TlsIdentity& identity) {
        auto server = std::make_unique<LocalHttpServer>(identity);
        server->Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("secure", "text/plain");
        });
        // The route is registered before the server starts, so a request cannot arrive and find it
        // missing.
        server->Start();
        return server;
    }

    // Runs frames until the request is done, for at most the default 20 seconds. A timeout marks
    // the test as failed but still returns the request.
    WebRequest Fetch(const std::string& url) {
        auto request = WebRequest::Get(url);
        EXPECT_TRUE(FramesUntilDone(request));
        return request;
    }

    /// Installs a callback that records what it saw and answers `accept`.
    void Record(bool accept) {
        CertificateValidation::SetCallback(
            [this, accept](const CertificateInfo& info, SslPolicyErrors errors) {
                seen.info = info;
                seen.errors = errors;
                ++seen.calls;
                return accept;
            });
    }

    // Writes the test authority's root into dir and makes it trusted for the requests that follow.
    // Tests that leave this call out use the same kind of certificate as one from an unknown
    // issuer.
    void TrustTestCa() { WebRequest::SetTrustedCaFile(ca.WriteRoot(dir.path()).string()); }

    testing_support::TempDir dir;
    testing_support::TestCertificateAuthority ca;
    Seen seen;
};

TEST_F(CertificateTest, SelfSignedCertificateFailsVerification) {
    auto server = Serve(testing_support::MakeSelfSignedServer({"127.0.0.1", "localhost"}));
    auto request = Fetch(server->Url("/ok"));
    EXPECT_EQ(request.result(), WebRequestResult::ConnectionError);
    EXPECT_THAT(request.error(), HasSubstr("certificate"));
    EXPECT_THAT(request.error(), HasSubstr("RemoteCertificateChainErrors"));
    EXPECT_TRUE(server->requests().empty());  // nothing was sent to an unverified peer
}

TEST_F(CertificateTest, CertificateFromTrustedAuthorityPassesForAddressAndName) {
    TrustTestCa();
    auto server = Serve(ca.IssueServer({"127.0.0.1", "localhost"}));
    // Both hosts reach the same server, so its one certificate has to match an IP address as well
    // as a DNS name.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        auto request = Fetch(server->Url("/ok", host));
        EXPECT_EQ(request.error(), "");
        EXPECT_EQ(request.text(), "secure");
    }
}

TEST_F(CertificateTest, UntrustedAuthorityIsAChainError) {
    // The certificate is well formed and names the host, but nobody trusts its issuer.
    auto server = Serve(ca.IssueServer({"127.0.0.1"}));
    Record(false);
    auto request = Fetch(server->Url("/ok"));
    EXPECT_EQ(request.result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(seen.errors, SslPolicyErrors::RemoteCertificateChainErrors);
    EXPECT_NE(seen.info.chainError, "");
}

TEST_F(CertificateTest, CallbackSeesTheErrorsAndItsAnswerDecides) {
    TrustTestCa();
    struct Case {
        const char* name;
        TlsIdentity identity;
        SslPolicyErrors expected;
        bool accept;
    };
    std::vector<Case> cases = {
        {"trusted, right name, accepted", ca.IssueServer({"127.0.0.1"}), SslPolicyErrors::None, true},
        {"trusted, right name, rejected", ca.IssueServer({"127.0.0.1"}), SslPolicyErrors::None, false},
        {"made for another name, rejected", ca.IssueServer({"other.example"}),
         SslPolicyErrors::RemoteCertificateNameMismatch, false},
        {"made for another name, accepted", ca.IssueServer({"other.example"}),
         SslPolicyErrors::RemoteCertificateNameMismatch, true},
        {"self-signed, accepted", testing_support::MakeSelfSignedServer({"127.0.0.1"}),
         SslPolicyErrors::RemoteCertificateChainErrors, true},
        {"self-signed for another name, rejected", testing_support::MakeSelfSignedServer({"10.9.8.7"}),
         SslPolicyErrors::RemoteCertificateChainErrors | SslPolicyErrors::RemoteCertificateNameMismatch,
         false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset the call count would add up over the cases and fail the check for
        // exactly one call.
        seen = {};
        Record(c.accept);
        auto server = Serve(c.identity);
        auto request = Fetch(server->Url("/ok"));
        EXPECT_EQ(seen.calls, 1);
        // Comparing the flags as text makes a failed check readable.
        EXPECT_EQ(ToString(seen.errors), ToString(c.expected));
        EXPECT_EQ(request.error().empty(), c.accept) << request.error();
        // An accepted server receives one request and a refused one receives none, so the decision
        // must fall before the HTTP request is sent.
        EXPECT_EQ(server->requests().size(), c.accept ? 1u : 0u);
        // What the callback sees describes the server's certificate.
        EXPECT_EQ(seen.info.host, "127.0.0.1");
        EXPECT_EQ(seen.info.subject, c.identity.subject);
        ASSERT_FALSE(seen.info.der.empty());
        // d2i_X509 moves the pointer it is given past the bytes it has read, so it works on this
        // separate copy. It returns a new object, which has to be freed here.
        const unsigned char* p = seen.info.der.data();
        X509* parsed = d2i_X509(nullptr, &p, static_cast<long>(seen.info.der.size()));
        ASSERT_NE(parsed, nullptr);
        X509_free(parsed);
        ASSERT_FALSE(seen.info.chainSubjects.empty());
        // The chain begins with the server's own certificate.
        EXPECT_EQ(seen.info.chainSubjects.front(), c.identity.subject);
    }
}

TEST_F(CertificateTest, TrustedChainReportsIssuerAndRoot) {
    TrustTestCa();
    // The second argument becomes the common name in the subject. With the root trusted, the chain
    // has two entries, listed from the server's certificate up to the root.
    auto server = Serve(ca.IssueServer({"127.0.0.1"}, "config.test"));
    Record(true);
    auto request = Fetch(server->Url("/ok"));
    EXPECT_EQ(request.error(), "");
    EXPECT_EQ(seen.info.subject, "CN=config.test, O=Ardenvale Tests");
    EXPECT_EQ(seen.info.issuer, ca.root().subject);
    EXPECT_THAT(seen.info.chainSubjects,
                testing::ElementsAre("CN=config.test, O=Ardenvale Tests", ca.root().subject));
}

TEST_F(CertificateTest, NameMismatchFailsWithoutACallback) {
    TrustTestCa();
    auto server = Serve(ca.IssueServer({"other.example"}));
    // The issuer is trusted and no callback is installed, so the name mismatch alone must be
    // enough for the default rule to refuse.
    auto request = Fetch(server->Url("/ok"));
    EXPECT_EQ(request.result(), WebRequestResult::ConnectionError);
    EXPECT_THAT(request.error(), HasSubstr("RemoteCertificateNameMismatch"));
}

TEST_F(CertificateTest, ChangingTheCallbackDropsConnectionsCheckedUnderTheOldOne) {
    auto server = Serve(testing_support::MakeSelfSignedServer({"127.0.0.1"}));
    Record(true);
    auto accepted = Fetch(server->Url("/ok"));
    ASSERT_EQ(accepted.error(), "");
    // The connection accepted above must not carry a request past the default rule.
    CertificateValidation::SetCallback(nullptr);
    // This goes to the same server and address as before, where an open connection could be
    // reused. The request count staying at 1 shows that nothing more was sent over it.
    auto rejected = Fetch(server->Url("/ok"));
    EXPECT_EQ(rejected.result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(CertificateTest, ThrowingCallbackRejects) {
    auto server = Serve(testing_support::MakeSelfSignedServer({"127.0.0.1"}));
    // An exception from the callback counts as a refusal, and its text goes to the error log.
    CertificateValidation::SetCallback(
        [](const CertificateInfo&, SslPolicyErrors) -> bool { throw std::runtime_error("broken rule"); });
    auto request = Fetch(server->Url("/ok"));
    EXPECT_EQ(request.result(), WebRequestResult::ConnectionError);
    EXPECT_THAT(Logged(LogType::Error), testing::Contains(HasSubstr("broken rule")));
}

TEST_F(CertificateTest, UnreadableTrustFileIsRejectedAndKeepsTheSetting) {
    TrustTestCa();
    auto bad = dir.Write("bad.pem", "not a certificate");
    // A file without a certificate and a missing file both throw, and neither may disturb the
    // trust set above, because the fetch at the end still depends on it.
    EXPECT_THROW(WebRequest::SetTrustedCaFile(bad.string()), std::runtime_error);
    EXPECT_THROW(WebRequest::SetTrustedCaFile((dir.path() / "missing.pem").string()), std::runtime_error);
    auto server = Serve(ca.IssueServer({"127.0.0.1"}));
    EXPECT_EQ(Fetch(server->Url("/ok")).error(), "");
}

TEST_F(CertificateTest, ReplacingSystemRootsStillTrustsTheGivenBundle) {
    // With true as the second argument the test authority must still be accepted; if its root were
    // dropped as well, this fetch would end in a chain error.
    WebRequest::SetTrustedCaFile(ca.WriteRoot(dir.path()).string(), true);
    auto server = Serve(ca.IssueServer({"127.0.0.1"}));
    EXPECT_EQ(Fetch(server->Url("/ok")).error(), "");
}

}  // namespace
