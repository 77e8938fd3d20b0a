#pragma once

// A throwaway TLS identity for loopback tests: a fresh RSA key and a
// self-signed certificate for 127.0.0.1, made with the OpenSSL library and
// written as PEM files into a new folder (below $TEST_TMPDIR when the test
// runner gives one) that goes with the object.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace connector::loopback {

class SelfSignedCertificate {
 public:
  SelfSignedCertificate() {
    const char* scratch = std::getenv("TEST_TMPDIR");
    std::string pattern =
        std::string(scratch && *scratch ? scratch : "/tmp") + "/loopback-tls-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      throw std::runtime_error("Cannot make a folder for the certificate.");
    }
    folder_ = pattern;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert) throw std::runtime_error("Cannot make a key pair.");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
    addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
      throw std::runtime_error("Cannot sign the certificate.");
    }
    write(keyFile(), [&](FILE* f) {
      return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    write(certificateFile(), [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
  }
  ~SelfSignedCertificate() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  SelfSignedCertificate(const SelfSignedCertificate&) = delete;
  SelfSignedCertificate& operator=(const SelfSignedCertificate&) = delete;

  std::string keyFile() const { return (folder_ / "key.pem").string(); }
  std::string certificateFile() const { return (folder_ / "cert.pem").string(); }

 private:
  static void addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) throw std::runtime_error("Cannot make a certificate extension.");
    // X509_add_ext stores a copy, so the extension is still freed here.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
  }

  template <typename Writer>
  static void write(const std::string& path, Writer writer) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error("Cannot write " + path);
    // The file is closed before the result is checked, so a failed write does not leak the handle.
    const int ok = writer(f);
    std::fclose(f);
    if (!ok) throw std::runtime_error("Cannot write " + path);
  }

  std::filesystem::path folder_;
};

}  // namespace connector::loopback
