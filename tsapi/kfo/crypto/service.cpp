#include "tsapi/kfo/crypto/service.h"

#include <string>
#include <string_view>

#include "platform/boundary.h"
#include "platform/files.h"
#include "tsapi/kfo/asn1/error_log.h"
#include "tsapi/kfo/crypto/softrsa.h"
#include "tsapi/kfo/crypto/wipe.h"

namespace kfo {
namespace {

constexpr u32 kVersionMajor = 1, kVersionMinor = 10;
constexpr u16 kNoSlot = 0;
constexpr std::string_view kSlotNames[] = {"keypair.db1", "keypair.db2", "keypair.db3", "keypair.db4",
                                           "keypair.db5"};
constexpr std::string_view kHandBackName = "keypair.out";

u32 status_of(bool ok) { return ok ? kOk : kFailed; }

// 1 to 5 for a slot's name, compared exactly; 0 for any other.
u16 slot_of(std::string_view name) {
  for (size_t i = 0; i < std::size(kSlotNames); ++i) {
    if (name == kSlotNames[i]) return static_cast<u16>(i + 1);
  }
  return kNoSlot;
}

// The key file's first 2,048 bytes, which must be exactly one RSAPrivateKey.
bool read_key_file(const char* path, RSA_PRIVATE_KEY* key) {
  return platform::at_boundary(false, [&] {
    std::string bytes = platform::File(path, platform::File::kRead).read(kKeyFileRoom);
    const bool decoded =
        Der_Decode_RSA_Private_Key(bytes_of(bytes).data(), size32(bytes_of(bytes)), key) == kOk;
    wipe(bytes.data(), bytes.size());
    return decoded;
  });
}

// Written whole and closed, or not at all as far as the caller is concerned.
bool write_key_file(const char* path, Bytes der) {
  return platform::at_boundary(false, [&] {
    platform::File file(path, platform::File::kReplaceForOwner);
    file.write(text_of(der));
    file.close();
    return true;
  });
}

// A named key: a key file, never a slot, which holds none.
bool named_private_key(const char* name, RSA_PRIVATE_KEY* key) {
  return name != nullptr && slot_of(name) == kNoSlot && read_key_file(name, key);
}

bool sign(DIGEST_ALG alg, const RSA_PRIVATE_KEY& key, const u8* data, u32 length, u8* signature,
          u32* signatureLength) {
  Secret<u8[kMaxDigestInfoLength]> info;
  Secret<u8[kRsaMaxLength]> block;
  u32 infoLength = 0, blockLength = 0;
  if (Crypt_Digest_Info(alg, data, length, *info, &infoLength) != kOk ||
      Soft_RSA_Private_Encrypt(kNoSlot, *block, &blockLength, *info, infoLength, &key) != kSoftOk)
    return false;
  Mem_Copy(signature, *block, blockLength);
  *signatureLength = blockLength;
  return true;
}

bool open_envelope(const u8* envelope, u32 length, u8* data, u32* dataLength, const RSA_PRIVATE_KEY& key) {
  Secret<u8[kRsaMaxLength]> session;
  u32 sessionLength = 0;
  return Soft_RSA_Private_Decrypt(kNoSlot, *session, &sessionLength, envelope, kEnvelopeKeyLength, &key) ==
             kSoftOk &&
         sessionLength >= kSessionKeyLength &&
         Soft_Sym_Decrypt(data, dataLength, envelope + kEnvelopeKeyLength, length - kEnvelopeKeyLength,
                          *session, kSessionKeyLength) == kSoftOk;
}

}  // namespace

u32 Crypt_Get_Version(u32* major, u32* minor) {
  *major = kVersionMajor;
  *minor = kVersionMinor;
  return kOk;
}

u32 Crypt_Open_Device() { return status_of(Soft_Open_Device() == kSoftOk); }

u32 Crypt_Close_Device() { return status_of(Soft_Close_Device() == kSoftOk); }

u32 Crypt_Gen_KeyPair(const char* name, u32 /*reserved*/, u8* publicDer, u32* publicLength, u8* privateDer,
                      u32* privateLength) {
  if (name == nullptr) return kFailed;
  Secret<RSA_PUBLIC_KEY> publicKey;
  Secret<RSA_PRIVATE_KEY> privateKey;
  if (Soft_Gen_Key_Pair(slot_of(name), &*publicKey, &*privateKey) != kSoftOk) return kFailed;
  if (slot_of(name) != kNoSlot) return kOk;
  if (Der_Encode_RSA_Public_Key(&*publicKey, publicDer, publicLength) != kOk ||
      Der_Encode_RSA_Private_Key(&*privateKey, privateDer, privateLength) != kOk)
    return kFailed;
  if (name == kHandBackName) return kOk;
  return status_of(write_key_file(name, {privateDer, *privateLength}));
}

u32 Crypt_Get_Public_Key(const char* name, u32 /*reserved*/, u8* publicDer, u32* publicLength) {
  if (name == nullptr) return kFailed;
  Secret<RSA_PUBLIC_KEY> publicKey;
  if (const u16 slot = slot_of(name); slot != kNoSlot) {
    if (Soft_Get_Slot_Public_Key(slot, &*publicKey) != kSoftOk) return kFailed;
  } else {
    Secret<RSA_PRIVATE_KEY> privateKey;
    if (!read_key_file(name, &*privateKey)) return kFailed;
    publicKey->bits = privateKey->bits;
    Mem_Copy(publicKey->modulus, privateKey->modulus, kRsaMaxLength);
    Mem_Copy(publicKey->exponent, privateKey->publicExponent, kRsaMaxLength);
  }
  return Der_Encode_RSA_Public_Key(&*publicKey, publicDer, publicLength);
}

u32 Crypt_Gen_Signature(DIGEST_ALG alg, const char* name, u32 /*reserved*/, const u8* data, u32 length,
                        u8* signature, u32* signatureLength) {
  Secret<RSA_PRIVATE_KEY> key;
  return status_of(named_private_key(name, &*key) &&
                   sign(alg, *key, data, length, signature, signatureLength));
}

u32 Crypt_Gen_Signature_By_Key(DIGEST_ALG alg, const u8* privateDer, u32 privateLength, const u8* data,
                               u32 length, u8* signature, u32* signatureLength) {
  Secret<RSA_PRIVATE_KEY> key;
  return status_of(Der_Decode_RSA_Private_Key(privateDer, privateLength, &*key) == kOk &&
                   sign(alg, *key, data, length, signature, signatureLength));
}

u32 Crypt_Verify_Signature(DIGEST_ALG alg, const u8* publicDer, u32 publicLength, const u8* data, u32 length,
                           const u8* signature, u32 signatureLength) {
  RSA_PUBLIC_KEY key;
  Secret<u8[kMaxDigestInfoLength]> expected;
  Secret<u8[kRsaMaxLength]> found;
  u32 expectedLength = 0, foundLength = 0;
  return status_of(Der_Decode_RSA_Public_Key(publicDer, publicLength, &key) == kOk &&
                   Crypt_Digest_Info(alg, data, length, *expected, &expectedLength) == kOk &&
                   Soft_RSA_Public_Decrypt(kNoSlot, *found, &foundLength, signature, signatureLength, &key) ==
                       kSoftOk &&
                   foundLength == expectedLength && Mem_Compare(*found, *expected, foundLength) == 0);
}

u32 Crypt_Envelope_Seal(const u8* data, u32 length, u8* envelope, u32* envelopeLength, const u8* publicDer,
                        u32 publicLength) {
  Secret<u8[kSessionKeyLength]> session;
  RSA_PUBLIC_KEY key;
  u32 keyLength = 0, dataLength = 0;
  if (Soft_Gen_Random(*session, kSessionKeyLength) != kSoftOk ||
      Der_Decode_RSA_Public_Key(publicDer, publicLength, &key) != kOk ||
      Soft_RSA_Public_Encrypt(kNoSlot, envelope, &keyLength, *session, kSessionKeyLength, &key) != kSoftOk ||
      Soft_Sym_Encrypt(envelope + keyLength, &dataLength, data, length, *session, kSessionKeyLength) !=
          kSoftOk)
    return kFailed;
  *envelopeLength = keyLength + dataLength;
  return kOk;
}

u32 Crypt_Envelope_Open(const u8* envelope, u32 length, u8* data, u32* dataLength, const char* name) {
  if (length < kEnvelopeKeyLength) return kFailed;
  Secret<RSA_PRIVATE_KEY> key;
  return status_of(named_private_key(name, &*key) && open_envelope(envelope, length, data, dataLength, *key));
}

u32 Crypt_Envelope_Open_By_Key(const u8* envelope, u32 length, u8* data, u32* dataLength,
                               const u8* privateDer, u32 privateLength) {
  if (length < kEnvelopeKeyLength) return kFailed;
  Secret<RSA_PRIVATE_KEY> key;
  return status_of(Der_Decode_RSA_Private_Key(privateDer, privateLength, &*key) == kOk &&
                   open_envelope(envelope, length, data, dataLength, *key));
}

u32 Crypt_Sym_Encrypt(const u8* data, u32 length, u8* out, u32* outLength, const u8* key) {
  return status_of(Soft_Sym_Encrypt(out, outLength, data, length, key, kSoftKeyLength) == kSoftOk);
}

u32 Crypt_Sym_Decrypt(const u8* data, u32 length, u8* out, u32* outLength, const u8* key) {
  return status_of(Soft_Sym_Decrypt(out, outLength, data, length, key, kSoftKeyLength) == kSoftOk);
}

u32 Crypt_Get_Public_Key_Parts(const u8* publicDer, u32 length, u32* bits, u8* modulus, u8* exponent) {
  RSA_PUBLIC_KEY key;
  if (Der_Decode_RSA_Public_Key(publicDer, length, &key) != kOk) return kPartsNotDecoded;
  *bits = key.bits;
  Mem_Copy(modulus, key.modulus, kRsaMaxLength);
  Mem_Copy(exponent, key.exponent, kRsaMaxLength);
  return kOk;
}

u32 Crypt_Get_Private_Key_Parts(const u8* privateDer, u32 length, u32* bits, u8* modulus, u8* publicExponent,
                                u8* exponent, u8* prime1, u8* prime2, u8* primeExponent1, u8* primeExponent2,
                                u8* coefficient) {
  Secret<RSA_PRIVATE_KEY> key;
  if (Der_Decode_RSA_Private_Key(privateDer, length, &*key) != kOk) return kPartsNotDecoded;
  *bits = key->bits;
  Mem_Copy(modulus, key->modulus, kRsaMaxLength);
  Mem_Copy(publicExponent, key->publicExponent, kRsaMaxLength);
  Mem_Copy(exponent, key->exponent, kRsaMaxLength);
  Mem_Copy(prime1, key->prime[0], kRsaPrimeLength);
  Mem_Copy(prime2, key->prime[1], kRsaPrimeLength);
  Mem_Copy(primeExponent1, key->primeExponent[0], kRsaPrimeLength);
  Mem_Copy(primeExponent2, key->primeExponent[1], kRsaPrimeLength);
  Mem_Copy(coefficient, key->coefficient, kRsaPrimeLength);
  return kOk;
}

u32 Crypt_Gen_Random(u8* out, u32 length) { return status_of(Soft_Gen_Random(out, length) == kSoftOk); }

u32 Crypt_Import_KeyPair(const char* name, const u8* publicDer, u32 publicLength, const u8* privateDer,
                         u32 privateLength) {
  RSA_PUBLIC_KEY publicKey;
  Secret<RSA_PRIVATE_KEY> privateKey;
  if (Der_Decode_RSA_Public_Key(publicDer, publicLength, &publicKey) != kOk ||
      Der_Decode_RSA_Private_Key(privateDer, privateLength, &*privateKey) != kOk)
    return kFailed;
  const u16 slot = name != nullptr ? slot_of(name) : kNoSlot;
  if (slot == kNoSlot) return kFailed;
  return status_of(Soft_Store_Slot_Key_Pair(slot, &publicKey, &*privateKey) == kSoftOk);
}

}  // namespace kfo
