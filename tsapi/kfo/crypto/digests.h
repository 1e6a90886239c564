// The digests that the service functions hand out and sign, by the library's digest codes, and the DER
// DigestInfo that PKCS#1 signatures carry. MD2, MD5 and SHA-1 are legacy strengths, kept for the signatures
// and certificates that stored data holds.
#pragma once

#include "platform/types.h"

namespace kfo {

// 1 or 7 MD2, 2 or 5 MD5, 3 or 6 SHA-1; every other code is refused.
using DIGEST_ALG = u32;

inline constexpr u32 kMaxDigestLength = 20;
inline constexpr u32 kMaxDigestInfoLength = 35;

// 0, or 1 for a refused code.
u32 Crypt_Digest(DIGEST_ALG alg, const u8* data, u32 length, u8* digest, u32* digestLength);
// The DigestInfo's DER: the algorithm's prefix, then the digest.
u32 Crypt_Digest_Info(DIGEST_ALG alg, const u8* data, u32 length, u8* out, u32* outLength);

}  // namespace kfo
