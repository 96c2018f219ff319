/*
 * Issues certificates for tests of TLS clients and servers. Constructing TestPki makes a CA key
 * and a self-signed CA certificate and writes the certificate to disk; after that each public
 * request makes a fresh key and certificate through Leaf and returns the paths of the two files.
 * MakeCert builds the CA and the leaves alike, and they share one serial counter. The CA's private
 * key stays in memory, so only a living TestPki can sign more leaves.
 */
#pragma once
// Test certificates made with OpenSSL's API: a CA, and server certificates that are good,
// self-signed, for another host name, or expired. Written as PEM files into a directory.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace ab::testing {

// Paths of the PEM files, not their contents.
struct CertFiles {
    std::string cert;
    std::string key;
};

class TestPki {
  public:
    // The order matters: the directory must exist before the certificate is written, and the key
    // must exist before MakeCert signs with it.
    explicit TestPki(std::filesystem::path dir) : dir_(std::move(dir)) {
        std::filesystem::create_directories(dir_);
        caKey_ = NewKey();
        // Distinct names: two test CAs with one name would be confused for each other.
        ca_ = MakeCert(caKey_, nullptr, nullptr, "annebaba test CA " + dir_.filename().string(), "",
                       true, 0, 3650);
        caFile_ = (dir_ / "ca.pem").string();
        WriteCert(ca_, caFile_);
    }
    // Frees only the OpenSSL objects. The files stay until the owner of the directory removes
    // them.
    ~TestPki() {
        X509_free(ca_);
        EVP_PKEY_free(caKey_);
    }
    // A copy would hold the same raw pointers, and both destructors would free them.
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    const std::string& CaFile() const { return caFile_; }

    // Signed by the CA for localhost and 127.0.0.1.
    CertFiles Good() { return Leaf("good", "DNS:localhost,IP:127.0.0.1", true, 0, 30); }
    // Not signed by anyone the client trusts.
    CertFiles SelfSigned() { return Leaf("self", "DNS:localhost,IP:127.0.0.1", false, 0, 30); }
    // Signed by the CA, but for another host.
    CertFiles WrongHost() { return Leaf("wrong", "DNS:wrong.example", true, 0, 30); }
    // Signed by the CA, valid from 30 days ago until yesterday.
    CertFiles Expired() { return Leaf("expired", "DNS:localhost,IP:127.0.0.1", true, -30, -1); }

  private:
    // The caller owns the key and must free it with EVP_PKEY_free.
    static EVP_PKEY* NewKey() {
        EVP_PKEY* k = EVP_EC_gen("P-256");
        if (!k) throw std::runtime_error("EVP_EC_gen failed");
        return k;
    }

    // A null issuer with a null issuerKey gives a self-signed certificate. The caller owns the
    // result and keeps ownership of the keys. The day limits count from now and may be negative
    // for the past.
    X509* MakeCert(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, const std::string& cn,
                   const std::string& san, bool isCa, long fromDays, long toDays) {
        X509* x = X509_new();
        // The version field counts from zero, so 2 means X.509 v3, the version that allows the
        // extensions added below.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), serial_++);
        // Starting a minute early keeps a new certificate from being "not yet valid" through a
        // small clock difference. With fromDays 0 it starts 60 seconds ago, with -30 it starts 30
        // days and 60 seconds ago.
        X509_gmtime_adj(X509_getm_notBefore(x), fromDays * 86400L - 60);
        X509_gmtime_adj(X509_getm_notAfter(x), toDays * 86400L);
        X509_set_pubkey(x, key);
        // This name belongs to the certificate, so it is filled in place and not freed. It must be
        // complete before the issuer name is set, since a self-signed certificate copies it.
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
        X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // The context lets the "hash" extension below find the subject's public key, so the key
        // must be set on the certificate before this.
        X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
        auto add = [&](int nid, const char* value) {
            X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            if (!e) throw std::runtime_error("bad extension");
            // The certificate takes its own copy, so the extension is freed right after.
            X509_add_ext(x, e, -1);
            X509_EXTENSION_free(e);
        };
        if (isCa) {
            add(NID_basic_constraints, "critical,CA:TRUE");
            add(NID_key_usage, "critical,keyCertSign,cRLSign");
            add(NID_subject_key_identifier, "hash");
        } else {
            add(NID_basic_constraints, "CA:FALSE");
            add(NID_ext_key_usage, "serverAuth");
            add(NID_subject_alt_name, san.c_str());
        }
        // Signing comes last because the signature covers every field and extension set above.
        X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256());
        return x;
    }

    // The name is the stem of both files, so asking for the same kind again overwrites the earlier
    // pair.
    CertFiles Leaf(const std::string& name, const std::string& san, bool signedByCa, long fromDays,
                   long toDays) {
        EVP_PKEY* key = NewKey();
        // The common name is "localhost" for every leaf, even the one for the wrong host; what
        // differs is the subject alternative name.
        X509* cert =
            signedByCa ? MakeCert(key, ca_, caKey_, "localhost", san, false, fromDays, toDays)
                       : MakeCert(key, nullptr, nullptr, "localhost", san, false, fromDays, toDays);
        CertFiles f{(dir_ / (name + ".pem")).string(), (dir_ / (name + ".key")).string()};
        WriteCert(cert, f.cert);
        FILE* kf = std::fopen(f.key.c_str(), "w");
        // No cipher and no passphrase: the key is stored in clear, so a test server can load it
        // without a prompt.
        PEM_write_PrivateKey(kf, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(kf);
        X509_free(cert);
        EVP_PKEY_free(key);
        return f;
    }

    static void WriteCert(X509* cert, const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
    }

    std::filesystem::path dir_;
    EVP_PKEY* caKey_ = nullptr;
    X509* ca_ = nullptr;
    std::string caFile_;
    // The CA takes 1 and the first leaf 2, so no two certificates of one TestPki share a serial
    // number.
    long serial_ = 1;
};

}  // namespace ab::testing
