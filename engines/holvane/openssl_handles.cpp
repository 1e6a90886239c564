#include "engines/holvane/openssl_handles.h"

#include <openssl/crypto.h>

#include "engines/holvane/include/Holvane.h"
#include "platform/text.h"

namespace holvane {

Secret::~Secret() { OPENSSL_cleanse(text_.data(), text_.size()); }

Secret password_of(const char* gbk) { return Secret(gbk ? platform::utf8_from_gbk(gbk) : std::string()); }

Certificate parse_certificate(const u8* der, size_t length) {
  if (!der || length == 0) return nullptr;
  const u8* next = der;
  Certificate certificate(d2i_X509(nullptr, &next, static_cast<long>(length)));
  if (next != der + length) return nullptr;
  return certificate;
}

std::string der_of(X509* certificate) {
  return der_of(certificate, [](X509* whole, u8** out) { return i2d_X509(whole, out); });
}

bool is_usable_key(EVP_PKEY* key) {
  return key && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA && EVP_PKEY_get_bits(key) <= HVE_MAX_KEY_BITS;
}

}  // namespace holvane
