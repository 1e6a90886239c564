// What the crypto tests share: keys made once per program, and OpenSSL's view of them as the witness.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "tsapi/kfo/crypto/rsa.h"

namespace kfo::testing {

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

struct KeyPair {
  RSA_PUBLIC_KEY publicKey;
  RSA_PRIVATE_KEY privateKey;
  std::vector<u8> publicDer, privateDer;
};

// A 1,024-bit pair with the exponent 65,537, made by the library.
const KeyPair& test_key();

// A pool seeded from the system.
RAND_POOL seeded_pool();

// The library's DER read by OpenSSL.
Pkey openssl_private(const KeyPair& key);
Pkey openssl_public(const KeyPair& key);

// EVP_PKEY_encrypt, _decrypt, _sign and _verify_recover with the given RSA padding and no digest: OpenSSL's
// raw PKCS#1 operations. Throws if OpenSSL refuses.
enum class Operation { kEncrypt, kDecrypt, kSign, kRecover };
std::vector<u8> openssl_rsa(Operation operation, EVP_PKEY* key, int padding, Bytes in);

// Whether OpenSSL refuses the operation.
bool openssl_refuses(Operation operation, EVP_PKEY* key, int padding, Bytes in);

}  // namespace kfo::testing
