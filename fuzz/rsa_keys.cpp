// The key decoders, then whatever a decoded key is used for: the raw RSA operations, the checks of both
// PKCS#1 block types, the signature check and the envelope opener. The input is a key's length in two
// bytes (big-endian), the key's DER and the data.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz/fuzz.h"
#include "tsapi/kfo/crypto/service.h"

namespace {

using namespace kfo;

constexpr u32 k = kRsaMaxLength;

// Decoding what was encoded gives the numbers back. The bits of a public key may differ, as they follow the
// length of the modulus's content, which need not be minimal.
template <typename Key>
void encodes_again(const Key& key, u32 (*encode)(const Key*, u8*, u32*),
                   u32 (*decode)(const u8*, u32, Key*)) {
  u8 der[kMaxPrivateKeyDerLength];
  u32 length = 0;
  require(encode(&key, der, &length) == kOk, "a decoded key encodes");
  Key again;
  require(decode(der, length, &again) == kOk, "the encoding decodes");
  const auto numbers = [](const Key& record) {
    return reinterpret_cast<const u8*>(&record) + sizeof record.bits;
  };
  require(std::memcmp(numbers(again), numbers(key), sizeof key - sizeof key.bits) == 0,
          "the numbers come back");
}

void with_public_key(Bytes der, Bytes data) {
  RSA_PUBLIC_KEY key;
  if (Der_Decode_RSA_Public_Key(der.data(), size32(der), &key) != kOk) return;
  encodes_again(key, Der_Encode_RSA_Public_Key, Der_Decode_RSA_Public_Key);
  u8 out[k];
  u32 length = 0;
  if (RSA_Public_Block(out, &length, data.data(), size32(data), &key) == kRsaOk)
    require(length == (key.bits + 7U) / 8, "a block as long as the key");
  if (RSA_Public_Decrypt(out, &length, data.data(), size32(data), &key) == kRsaOk)
    require(length + kPkcs1Overhead <= k, "data behind a whole padding");
  Crypt_Verify_Signature(2, der.data(), size32(der), data.data(), size32(data), data.data(), size32(data));
}

void with_private_key(Bytes der, Bytes data) {
  RSA_PRIVATE_KEY key;
  if (Der_Decode_RSA_Private_Key(der.data(), size32(der), &key) != kOk) return;
  encodes_again(key, Der_Encode_RSA_Private_Key, Der_Decode_RSA_Private_Key);
  u8 out[k];
  u32 length = 0;
  RSA_Private_Block(out, &length, data.data(), size32(data), &key);
  if (RSA_Private_Decrypt(out, &length, data.data(), size32(data), &key) == kRsaOk)
    require(length + kPkcs1Overhead <= k, "data behind a whole padding");
  std::vector<u8> plain(data.size() + 8);
  if (Crypt_Envelope_Open_By_Key(data.data(), size32(data), plain.data(), &length, der.data(), size32(der)) ==
      kOk)
    require(length + k <= data.size(), "an envelope's data is shorter than the envelope");
}

void unpad(Bytes block) {
  std::vector<u8> data(block.size());
  u32 length = 0;
  for (const u32 kind : {0U, 1U}) {
    for (const u32 blockLen : {size32(block), size32(block) / 2}) {
      if (PKCS1_Unpad_Block(kind, data.data(), &length, block.data(), size32(block), blockLen) == kPadOk)
        require(length <= std::min(size32(block), blockLen), "no more data than block");
    }
  }
}

}  // namespace

// The soft device reports every failure on the standard output, which would drown the fuzzer's own lines.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  return std::freopen("/dev/null", "w", stdout) != nullptr ? 0 : 1;
}

int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  const Bytes input{data, size};
  unpad(input);
  if (size < 2) return 0;
  const size_t key_length = std::min<size_t>(size_t{data[0]} << 8 | data[1], size - 2);
  const Bytes der = input.subspan(2, key_length), rest = input.subspan(2 + key_length);
  with_public_key(der, rest);
  with_private_key(der, rest);
  return 0;
}
