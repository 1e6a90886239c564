// The DER forms of the two RSA key records: PKCS#1 RSAPublicKey and RSAPrivateKey.
//
//   RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
//   RSAPrivateKey ::= SEQUENCE { version INTEGER (0), modulus, publicExponent, privateExponent,
//                                prime1, prime2, exponent1, exponent2, coefficient INTEGER }
//
// The encoders write into caller buffers of 268 and 738 bytes; kOk is success and kFailed failure. The
// decoders empty the record first and ignore elements past the ones they read.
#pragma once

#include "tsapi/kfo/asn1/error_log.h"
#include "tsapi/kfo/crypto/rsa.h"

namespace kfo {

inline constexpr u32 kMaxPublicKeyDerLength = 268;
inline constexpr u32 kMaxPrivateKeyDerLength = 738;

u32 Der_Encode_RSA_Public_Key(const RSA_PUBLIC_KEY* key, u8* out, u32* outLength);
// bits becomes 512 for a modulus of at most 64 bytes and 1,024 for one of 65 to 128: the size class of the
// content, not the modulus's bit length. A longer modulus does not fit.
u32 Der_Decode_RSA_Public_Key(const u8* der, u32 length, RSA_PUBLIC_KEY* key);
u32 Der_Encode_RSA_Private_Key(const RSA_PRIVATE_KEY* key, u8* out, u32* outLength);
// bits becomes 1,024 whatever the modulus; the version is not read.
u32 Der_Decode_RSA_Private_Key(const u8* der, u32 length, RSA_PRIVATE_KEY* key);

}  // namespace kfo
