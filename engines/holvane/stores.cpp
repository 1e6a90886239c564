#include "engines/holvane/stores.h"

#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <optional>

#include "engines/holvane/include/Holvane.h"
#include "platform/files.h"

namespace holvane {
namespace {

using Pkcs12 = platform::Handle<PKCS12, PKCS12_free>;
using Memory = platform::Handle<BIO, BIO_free>;

void free_certificates(STACK_OF(X509) * certificates) { sk_X509_pop_free(certificates, X509_free); }
using Certificates = platform::Handle<STACK_OF(X509), free_certificates>;

std::optional<std::string> contents(const std::string& location) try {
  if (location.empty()) return std::nullopt;
  platform::File file(location, platform::File::kRead);
  return file.read();
} catch (const platform::FileError&) {
  return std::nullopt;
}

Pkcs12 parse_pkcs12(const std::string& bytes) {
  const u8* next = reinterpret_cast<const u8*>(bytes.data());
  return Pkcs12(d2i_PKCS12(nullptr, &next, static_cast<long>(bytes.size())));
}

i32 open_pkcs12(PKCS12* file, const Secret& password, KeyStore* store) {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* others = nullptr;
  if (!PKCS12_parse(file, password.c_str(), &key, &certificate, &others)) return HVE_ERR_PASSWORD;
  store->key.reset(key);
  store->certificate.reset(certificate);
  const Certificates owned_others(others);
  while (others && sk_X509_num(others) > 0) store->others.emplace_back(sk_X509_shift(others));
  return HVE_OK;
}

std::vector<Certificate> pem_certificates(const std::string& bytes) {
  std::vector<Certificate> found;
  const Memory text(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  while (X509* certificate = PEM_read_bio_X509(text.get(), nullptr, nullptr, nullptr))
    found.emplace_back(certificate);
  return found;
}

}  // namespace

i32 read_key_store(const std::string& location, const Secret& password, KeyStore* store) {
  const std::optional<std::string> bytes = contents(location);
  if (!bytes) return HVE_ERR_STORE_UNREADABLE;
  const Pkcs12 file = parse_pkcs12(*bytes);
  if (!file) return HVE_ERR_STORE_UNREADABLE;
  const i32 status = open_pkcs12(file.get(), password, store);
  if (status != HVE_OK) return status;
  return store->key && store->certificate ? HVE_OK : HVE_ERR_NO_KEY;
}

i32 read_certificates(const std::string& location, const Secret& password, std::vector<Certificate>* found) {
  found->clear();
  const std::optional<std::string> bytes = contents(location);
  if (!bytes) return HVE_ERR_STORE_UNREADABLE;
  if (Certificate one = parse_certificate(reinterpret_cast<const u8*>(bytes->data()), bytes->size())) {
    found->push_back(std::move(one));
    return HVE_OK;
  }
  *found = pem_certificates(*bytes);
  if (!found->empty()) return HVE_OK;
  const Pkcs12 file = parse_pkcs12(*bytes);
  if (!file) return HVE_ERR_STORE_UNREADABLE;
  KeyStore store;
  const i32 status = open_pkcs12(file.get(), password, &store);
  if (status != HVE_OK) return status;
  if (store.certificate) found->push_back(std::move(store.certificate));
  for (Certificate& other : store.others) found->push_back(std::move(other));
  return found->empty() ? HVE_ERR_STORE_UNREADABLE : HVE_OK;
}

i32 rewrite_key_store(const std::string& location, const Secret& old_password, const Secret& new_password) {
  KeyStore store;
  const i32 status = read_key_store(location, old_password, &store);
  if (status != HVE_OK) return status;

  const Certificates others(sk_X509_new_null());
  if (!others) return HVE_ERR_INTERNAL;
  for (const Certificate& other : store.others) {
    if (!sk_X509_push(others.get(), other.get())) return HVE_ERR_INTERNAL;
    X509_up_ref(other.get());
  }
  // OpenSSL's defaults: AES-256-CBC under PBKDF2, and a SHA-256 MAC.
  const Pkcs12 rewritten(PKCS12_create(new_password.c_str(), nullptr, store.key.get(),
                                       store.certificate.get(), others.get(), 0, 0, 0, 0, 0));
  if (!rewritten) return HVE_ERR_INTERNAL;
  const int length = i2d_PKCS12(rewritten.get(), nullptr);
  if (length <= 0) return HVE_ERR_INTERNAL;
  Secret der;
  der.resize(static_cast<size_t>(length));
  u8* next = der.data();
  if (i2d_PKCS12(rewritten.get(), &next) != length) return HVE_ERR_INTERNAL;

  try {
    // It holds a private key, if under a password: for its owner alone, as a key file of the library is.
    platform::StagedFile file(location, platform::File::kReplaceForOwner);
    file.write({reinterpret_cast<const char*>(der.data()), der.size()});
    file.close();
    if (!file.put_in_place()) return HVE_ERR_STORE_WRITE;
  } catch (const platform::FileError&) {
    return HVE_ERR_STORE_WRITE;
  }
  return HVE_OK;
}

}  // namespace holvane
