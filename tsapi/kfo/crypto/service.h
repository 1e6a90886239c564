// The crypto service functions: digests, signatures and their check, digital envelopes, symmetric
// encryption, random bytes and key pairs, over the soft crypto device.
//
// Keys travel as PKCS#1 DER (key_codec.h) or are named: "keypair.db1" to "keypair.db5" are the device's
// slots, which keep nothing; "keypair.out" hands a new pair back; any other name is the path of a key file,
// which holds exactly one RSAPrivateKey DER and is written for its owner alone. Results are 0 for success and
// 1 for failure. Output buffers carry no capacity: a digest 20 bytes, a DigestInfo 35, a public-key DER 268,
// a private-key DER 738, a signature 128, an envelope data length + 136, a symmetric ciphertext data
// length + 8, a key part 128 or 64.
#pragma once

#include "tsapi/kfo/crypto/digests.h"
#include "tsapi/kfo/crypto/key_codec.h"
#include "tsapi/kfo/crypto/pkcs1_padding.h"

namespace kfo {

// The envelope's encrypted session key: envelopes are for 1,024-bit keys.
inline constexpr u32 kEnvelopeKeyLength = kRsaMaxLength;
inline constexpr u32 kSessionKeyLength = 16;
inline constexpr u32 kKeyFileRoom = 2048;
// Of the two key-parts functions, for a key that does not decode.
inline constexpr u32 kPartsNotDecoded = 0xFFFFFFFF;

u32 Crypt_Get_Version(u32* major, u32* minor);
u32 Crypt_Open_Device();
u32 Crypt_Close_Device();

// A new 1,024-bit pair. For a key file, 1 unless the whole file was written; both DER outputs are written
// before the file.
u32 Crypt_Gen_KeyPair(const char* name, u32 reserved, u8* publicDer, u32* publicLength, u8* privateDer,
                      u32* privateLength);
u32 Crypt_Get_Public_Key(const char* name, u32 reserved, u8* publicDer, u32* publicLength);

// A PKCS#1 v1.5 signature of the data's DigestInfo.
u32 Crypt_Gen_Signature(DIGEST_ALG alg, const char* name, u32 reserved, const u8* data, u32 length,
                        u8* signature, u32* signatureLength);
u32 Crypt_Gen_Signature_By_Key(DIGEST_ALG alg, const u8* privateDer, u32 privateLength, const u8* data,
                               u32 length, u8* signature, u32* signatureLength);
// 0 when the signature is valid.
u32 Crypt_Verify_Signature(DIGEST_ALG alg, const u8* publicDer, u32 publicLength, const u8* data, u32 length,
                           const u8* signature, u32 signatureLength);

// A random session key under the recipient's key in block type 2, then the data under the session key.
u32 Crypt_Envelope_Seal(const u8* data, u32 length, u8* envelope, u32* envelopeLength, const u8* publicDer,
                        u32 publicLength);
u32 Crypt_Envelope_Open(const u8* envelope, u32 length, u8* data, u32* dataLength, const char* name);
u32 Crypt_Envelope_Open_By_Key(const u8* envelope, u32 length, u8* data, u32* dataLength,
                               const u8* privateDer, u32 privateLength);

// The soft device's IDEA with a 16-byte key.
u32 Crypt_Sym_Encrypt(const u8* data, u32 length, u8* out, u32* outLength, const u8* key);
u32 Crypt_Sym_Decrypt(const u8* data, u32 length, u8* out, u32* outLength, const u8* key);

// 0, or 0xFFFFFFFF when the DER does not decode.
u32 Crypt_Get_Public_Key_Parts(const u8* publicDer, u32 length, u32* bits, u8* modulus, u8* exponent);
u32 Crypt_Get_Private_Key_Parts(const u8* privateDer, u32 length, u32* bits, u8* modulus, u8* publicExponent,
                                u8* exponent, u8* prime1, u8* prime2, u8* primeExponent1, u8* primeExponent2,
                                u8* coefficient);

// Any number of bytes; 1 when the system gives no seed.
u32 Crypt_Gen_Random(u8* out, u32 length);
// The device keeps no keys, so this fails for every name.
u32 Crypt_Import_KeyPair(const char* name, const u8* publicDer, u32 publicLength, const u8* privateDer,
                         u32 privateLength);

}  // namespace kfo
