/*
 * Generates one RSA key pair with the library, keeps it with both DER encodings for the rest of
 * the program, and parses that DER into OpenSSL keys. A single helper drives OpenSSL's four RSA
 * operations from setup to trimmed output. Of the two public functions over it, one turns a
 * failure into an exception, the other into a plain answer.
 */
#include "tests/tsapi/kfo/crypto/keys.h"

#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <stdexcept>

#include "tsapi/kfo/crypto/key_codec.h"

namespace kfo::testing {
namespace {

KeyPair make_key() {
  KeyPair key{};
  // Zeroed is enough here: RSA_Gen_Key_Pair seeds the pool itself.
  RAND_POOL pool{};
  const RSA_KEY_GEN_PARAMS params = {1024, 1};
  if (RSA_Gen_Key_Pair(&key.publicKey, &key.privateKey, &params, &pool) != kRsaOk)
    throw std::runtime_error("no key");
  // One buffer serves both encodings, so the public DER is copied out before the private one
  // overwrites it.
  u8 der[kMaxPrivateKeyDerLength];
  u32 length = 0;
  if (Der_Encode_RSA_Public_Key(&key.publicKey, der, &length) != 0) throw std::runtime_error("no public DER");
  key.publicDer.assign(der, der + length);
  if (Der_Encode_RSA_Private_Key(&key.privateKey, der, &length) != 0) throw std::runtime_error("no DER");
  key.privateDer.assign(der, der + length);
  return key;
}

// Takes ownership of the key; null throws before any Pkey exists.
Pkey checked(EVP_PKEY* key) {
  if (!key) throw std::runtime_error("OpenSSL does not read the key");
  return {key, EVP_PKEY_free};
}

using Context = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// The output, or nothing if OpenSSL refuses.
bool run(Operation operation, EVP_PKEY* key, int padding, Bytes in, std::vector<u8>* out) {
  const Context context(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  const int ready = operation == Operation::kEncrypt   ? EVP_PKEY_encrypt_init(context.get())
                    : operation == Operation::kDecrypt ? EVP_PKEY_decrypt_init(context.get())
                    : operation == Operation::kSign    ? EVP_PKEY_sign_init(context.get())
                                                       : EVP_PKEY_verify_recover_init(context.get());
  if (ready != 1 || EVP_PKEY_CTX_set_rsa_padding(context.get(), padding) != 1) return false;
  // OpenSSL 3 answers a wrong type-2 padding with random bytes rather than an error, unless told not to.
  if (operation == Operation::kDecrypt)
    EVP_PKEY_CTX_ctrl_str(context.get(), "rsa_pkcs1_implicit_rejection", "0");
  // Goes in as the room in out and comes back as the bytes written: recovering 35 bytes with a
  // 1,024-bit key starts at 128 and is cut to 35.
  size_t length = static_cast<size_t>(EVP_PKEY_get_size(key));
  out->resize(length);
  const auto call = operation == Operation::kEncrypt   ? EVP_PKEY_encrypt
                    : operation == Operation::kDecrypt ? EVP_PKEY_decrypt
                    : operation == Operation::kSign    ? EVP_PKEY_sign
                                                       : EVP_PKEY_verify_recover;
  if (call(context.get(), out->data(), &length, in.data(), in.size()) != 1) return false;
  out->resize(length);
  return true;
}

}  // namespace

const KeyPair& test_key() {
  // Made on the first call; if make_key throws, the next call tries again.
  static const KeyPair key = make_key();
  return key;
}

RAND_POOL seeded_pool() {
  RAND_POOL pool{};
  Rand_Seed_From_Clock(&pool);
  return pool;
}

Pkey openssl_private(const KeyPair& key) {
  // d2i_PrivateKey advances the pointer it is given, so it gets a local one.
  const unsigned char* der = key.privateDer.data();
  return checked(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &der, static_cast<long>(key.privateDer.size())));
}

Pkey openssl_public(const KeyPair& key) {
  const unsigned char* der = key.publicDer.data();
  // This reads the bare PKCS#1 RSAPublicKey, not a SubjectPublicKeyInfo.
  return checked(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &der, static_cast<long>(key.publicDer.size())));
}

std::vector<u8> openssl_rsa(Operation operation, EVP_PKEY* key, int padding, Bytes in) {
  std::vector<u8> out;
  if (!run(operation, key, padding, in, &out)) throw std::runtime_error("OpenSSL refuses the operation");
  return out;
}

bool openssl_refuses(Operation operation, EVP_PKEY* key, int padding, Bytes in) {
  std::vector<u8> out;
  // A failed setup counts as a refusal too.
  return !run(operation, key, padding, in, &out);
}

}  // namespace kfo::testing
