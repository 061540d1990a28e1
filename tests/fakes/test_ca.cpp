#include "test_ca.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include <unistd.h>

#include "fake_server.hpp"

namespace skerry_test {
namespace {

namespace stdfs = std::filesystem;

struct KeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct CertFree { void operator()(X509* c) const { X509_free(c); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// A test process without its certificates cannot run any HTTPS test; stop loudly.
[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "test CA: %s\n", what);
    std::abort();
}

Key make_key() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) die("key generation failed");
    return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) die("bad extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert make_cert(EVP_PKEY* key, const char* common_name, long serial, X509* issuer, EVP_PKEY* issuer_key) {
    Cert cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                               -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (issuer) {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    } else {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    }
    if (X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) == 0) die("signing failed");
    return cert;
}

template <typename Write>
void write_pem(const stdfs::path& file, Write write) {
    FILE* f = std::fopen(file.c_str(), "w");
    if (!f) die("cannot write a PEM file");
    const bool ok = write(f) == 1;
    std::fclose(f);
    if (!ok) die("PEM write failed");
}

stdfs::path folder;

void remove_folder() {
    std::error_code ec;
    stdfs::remove_all(folder, ec);
}

TestCertificates generate() {
    std::error_code ec;
    folder = stdfs::temp_directory_path(ec) / ("skerry-test-ca-" + std::to_string(::getpid()));
    stdfs::remove_all(folder, ec);
    stdfs::create_directories(folder, ec);
    if (ec) die("cannot create the certificate folder");
    std::atexit(remove_folder);

    Key ca_key = make_key();
    Cert ca = make_cert(ca_key.get(), "SkerryClient Test CA", 1, nullptr, nullptr);
    Key server_key = make_key();
    Cert server = make_cert(server_key.get(), "127.0.0.1", 2, ca.get(), ca_key.get());

    TestCertificates out{(folder / "ca.pem").string(), (folder / "server.pem").string(),
                         (folder / "server-key.pem").string()};
    write_pem(out.ca_file, [&](FILE* f) { return PEM_write_X509(f, ca.get()); });
    write_pem(out.server_cert_file, [&](FILE* f) { return PEM_write_X509(f, server.get()); });
    write_pem(out.server_key_file, [&](FILE* f) {
        return PEM_write_PrivateKey(f, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return out;
}

}  // namespace

const TestCertificates& test_certificates() {
    static const TestCertificates certs = generate();
    return certs;
}

std::string test_ca_file() { return test_certificates().ca_file; }

}  // namespace skerry_test
