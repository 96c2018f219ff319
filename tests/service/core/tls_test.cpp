// HTTPS: the service serves the protocol over TLS with a given certificate, and a client that
// checks the chain and host name accepts it.
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>

#include "protocol/scrambler.hpp"
#include "service/providers/standins.hpp"
#include "tests/service/core/service_client.hpp"

namespace ab::service::testing {
namespace {

// A self-signed certificate for localhost and 127.0.0.1, written as PEM files.
bool MakeCertificate(const std::string& certPath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            ok = ok && ext && X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
        FILE* c = std::fopen(certPath.c_str(), "w");
        FILE* k = std::fopen(keyPath.c_str(), "w");
        ok = c && k && PEM_write_X509(c, cert) &&
             PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
        if (c) std::fclose(c);
        if (k) std::fclose(k);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

TEST_F(ServiceTest, ServesTheProtocolOverVerifiedHttps) {
    const std::string cert = (dir_ / "cert.pem").string();
    const std::string key = (dir_ / "key.pem").string();
    ASSERT_TRUE(MakeCertificate(cert, key));
    cfg_.tlsCert = cert;
    cfg_.tlsKey = key;
    StartServer();
    EXPECT_EQ(server_->ApiUrl().rfind("https://127.0.0.1:", 0), 0u) << server_->ApiUrl();

    httplib::SSLClient cli("localhost", server_->Port());
    cli.set_ca_cert_path(cert.c_str());
    cli.enable_server_certificate_verification(true);
    std::string token =
        providers::ProviderStandIns::Shared().IssueToken(providers::Provider::Google, "g-1");
    auto res = cli.Get(
        ("/api/yrdqr?ed=" + protocol::Encode("a=4&b=g-1&t=" + token, cfg_.codecKey)).c_str());
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->get_header_value("STATUS"), "200");
    auto text = protocol::Decode(res->body, cfg_.codecKey);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"velKey\""), std::string::npos);

    // A client that does not trust this certificate is refused.
    httplib::SSLClient stranger("localhost", server_->Port());
    stranger.set_ca_cert_path((dir_ / "nothing.pem").c_str());
    stranger.enable_server_certificate_verification(true);
    EXPECT_FALSE(stranger.Get("/api/heartbeat?ed="));
}

TEST_F(ServiceTest, RefusesToStartWithABrokenCertificate) {
    cfg_.tlsCert = (dir_ / "missing.pem").string();
    cfg_.tlsKey = (dir_ / "missing.key").string();
    EXPECT_THROW(StartServer(), std::runtime_error);
    cfg_.tlsKey.clear();
    EXPECT_THROW(StartServer(), std::runtime_error);
}

}  // namespace
}  // namespace ab::service::testing
