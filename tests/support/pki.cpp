/*
 * Makes RSA keys and X.509 certificates in memory with OpenSSL and writes them to the test's
 * folder. The constructor creates two self-signed roots, whose keys stay in memory because every
 * later certificate is signed with one of them. Issuing makes a fresh key, has the chosen root
 * sign its certificate, and writes both out in several encodings. One serial counter runs through
 * roots and issued certificates alike, and a checked OpenSSL call that fails ends in an exception.
 */
#include "tests/support/pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "platform/handle.h"
#include "platform/types.h"

namespace support {
namespace {

using Key = platform::Handle<EVP_PKEY, EVP_PKEY_free>;
using Certificate = platform::Handle<X509, X509_free>;
using Memory = platform::Handle<BIO, BIO_free>;
using Pkcs12 = platform::Handle<PKCS12, PKCS12_free>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("cannot make the test's ") + what);
}

Key make_key(int bits) {
  Key key(EVP_RSA_gen(static_cast<unsigned>(bits)));
  check(key != nullptr, "key");
  return key;
}

// A time given as text, or else that many days from now.
void set_time(ASN1_TIME* time, const std::string& text, long days) {
  // Negative days lie in the past: -1 gives 86,400 seconds ago. The product is a long, so where
  // that has 32 bits it holds up to 24,855 days.
  if (text.empty()) {
    X509_gmtime_adj(time, days * 86400);
  } else {
    check(ASN1_TIME_set_string_X509(time, text.c_str()) == 1, "time");
  }
}

// With a null issuer the certificate is self-signed and marked as a CA; otherwise it takes the
// issuer's name and is marked as none.
Certificate make_certificate(const std::string& common_name, EVP_PKEY* key, X509* issuer,
                             EVP_PKEY* issuer_key, long from_days, long until_days, long serial,
                             int padding_units = 0, const std::string& not_before = {},
                             const std::string& not_after = {}) {
  Certificate certificate(X509_new());
  check(certificate != nullptr, "certificate");
  // The field counts from zero, so 2 means version 3, which extensions require.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
  set_time(X509_getm_notBefore(certificate.get()), not_before, from_days);
  set_time(X509_getm_notAfter(certificate.get()), not_after, until_days);
  X509_NAME* const name = X509_get_subject_name(certificate.get());
  // The length -1 has OpenSSL measure the string; location -1 and set 0 append each entry as a
  // name component of its own, so the order of calls is the order in the name.
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_UTF8, reinterpret_cast<const u8*>("CN"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const u8*>("Yarnwick Tests"), -1, -1,
                             0);
  std::string unit;
  // Each character takes 3 bytes in UTF-8, so a unit adds 90 bytes of text yet stays below the
  // X.509 limit of 64 characters.
  for (int i = 0; i < 30; ++i) unit += "税";
  for (int i = 0; i < padding_units; ++i)
    X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_UTF8, reinterpret_cast<const u8*>(unit.c_str()), -1, -1,
                               0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const u8*>(common_name.c_str()), -1,
                             -1, 0);
  // The name is copied here, so a self-signed certificate needs all its entries added before this.
  X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509_set_pubkey(certificate.get(), key);
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer ? issuer : certificate.get(), certificate.get(), nullptr, nullptr, 0);
  const char* const constraints = issuer ? "critical,CA:FALSE" : "critical,CA:TRUE";
  X509_EXTENSION* const extension =
      X509V3_EXT_conf_nid(nullptr, &context, NID_basic_constraints, constraints);
  check(extension != nullptr, "extension");
  // The certificate takes a copy, which is why the extension is still freed here.
  X509_add_ext(certificate.get(), extension, -1);
  X509_EXTENSION_free(extension);
  // Signing comes last because the signature covers all the fields set above. Success returns the
  // signature's size, not 1.
  check(X509_sign(certificate.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "signature");
  return certificate;
}

std::string der_of(X509* certificate) {
  const int length = i2d_X509(certificate, nullptr);
  std::string der(static_cast<size_t>(length), '\0');
  // The encoder advances the pointer that it is given, so it gets a separate one.
  auto* next = reinterpret_cast<u8*>(der.data());
  i2d_X509(certificate, &next);
  return der;
}

// `write` puts the PEM text into the BIO that it is handed and returns 1 on success.
template <typename Write>
std::string pem(Write write) {
  const Memory memory(BIO_new(BIO_s_mem()));
  check(write(memory.get()) == 1, "PEM text");
  char* data = nullptr;
  const long length = BIO_get_mem_data(memory.get(), &data);
  // The BIO owns `data`, so the text is copied into the string before the BIO is freed.
  return {data, static_cast<size_t>(length)};
}

}  // namespace

// What outlives a single call. Serials start at 1: the root takes 1, the stranger 2 and the first
// party 3.
struct Pki::Keys {
  Key root_key, stranger_key;
  Certificate root, stranger;
  long serial = 1;
};

Pki::Pki(const TempFolder& folder) : folder_(folder), keys_(std::make_unique<Keys>()) {
  keys_->root_key = make_key(2048);
  keys_->root =
      make_certificate("Test Root", keys_->root_key.get(), nullptr, nullptr, -1, 3650, keys_->serial++);
  keys_->stranger_key = make_key(2048);
  // It bears the same name as the real root, so only the key and the signature tell their
  // certificates apart. No file is written for it.
  keys_->stranger =
      make_certificate("Test Root", keys_->stranger_key.get(), nullptr, nullptr, -1, 3650, keys_->serial++);
  folder.write("root.der", der_of(keys_->root.get()));
  folder.write("root.pem", pem([&](BIO* out) { return PEM_write_bio_X509(out, keys_->root.get()); }));
}

// Defined here, where Keys is complete, as the unique_ptr needs to delete it.
Pki::~Pki() = default;

Party Pki::issue(const std::string& name, const std::string& password, const Options& options) {
  const Key key = make_key(options.bits);
  X509* const issuer = options.by_stranger ? keys_->stranger.get() : keys_->root.get();
  EVP_PKEY* const issuer_key = options.by_stranger ? keys_->stranger_key.get() : keys_->root_key.get();
  const Certificate certificate =
      make_certificate(options.common_name.empty() ? name : options.common_name, key.get(), issuer,
                       issuer_key, options.valid_from_days, options.valid_until_days, keys_->serial++,
                       options.padding_units, options.not_before, options.not_after);

  // The store holds the key and its own certificate, without the root. The zeros leave algorithms
  // and iteration counts to OpenSSL's defaults.
  const Pkcs12 store(
      PKCS12_create(password.c_str(), nullptr, key.get(), certificate.get(), nullptr, 0, 0, 0, 0, 0));
  check(store != nullptr, "PKCS#12 file");
  const int length = i2d_PKCS12(store.get(), nullptr);
  std::string der(static_cast<size_t>(length), '\0');
  auto* next = reinterpret_cast<u8*>(der.data());
  i2d_PKCS12(store.get(), &next);

  folder_.write(name + ".p12", der);
  folder_.write(name + ".der", der_of(certificate.get()));
  folder_.write(name + ".pem", pem([&](BIO* out) { return PEM_write_bio_X509(out, certificate.get()); }));
  // No cipher is given, so this key is written unencrypted; the password applies to the .p12
  // alone.
  folder_.write(name + ".key", pem([&](BIO* out) {
                  return PEM_write_bio_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
                }));
  folder_.write(name + ".pub", pem([&](BIO* out) { return PEM_write_bio_PUBKEY(out, key.get()); }));
  return {name, password};
}

}  // namespace support
