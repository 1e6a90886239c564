// Owners for what OpenSSL gives out, and the one place where its failures become statuses.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/types.h"

namespace holvane {

using Certificate = platform::Handle<X509, X509_free>;
using Key = platform::Handle<EVP_PKEY, EVP_PKEY_free>;
using KeyContext = platform::Handle<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using CipherContext = platform::Handle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using DigestContext = platform::Handle<EVP_MD_CTX, EVP_MD_CTX_free>;

// A password or key, wiped when it goes. Passwords are kept as UTF-8, which PKCS#12 files are made with.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string text) : text_(std::move(text)) {}
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret();

  const char* c_str() const { return text_.c_str(); }
  u8* data() { return reinterpret_cast<u8*>(text_.data()); }
  size_t size() const { return text_.size(); }
  void resize(size_t size) { text_.resize(size); }

 private:
  std::string text_;
};

// A caller's GBK password, or "" for null.
Secret password_of(const char* gbk);

// A whole DER certificate of that length, or null.
Certificate parse_certificate(const u8* der, size_t length);

// The certificate's DER.
std::string der_of(X509* certificate);

// The DER of a part of the certificate, from an OpenSSL encoder that is asked for the length first.
template <typename Encoder>
std::string der_of(X509* certificate, Encoder encode) {
  const int length = encode(certificate, nullptr);
  if (length <= 0) return {};
  std::string der(static_cast<size_t>(length), '\0');
  auto* next = reinterpret_cast<u8*>(der.data());
  encode(certificate, &next);
  return der;
}

// A key that this engine works with: RSA of at most HVE_MAX_KEY_BITS.
bool is_usable_key(EVP_PKEY* key);

}  // namespace holvane
