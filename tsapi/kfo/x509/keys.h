// The RSA public key of a DER certificate, and what is done with it: a signature checked, a signed block
// recovered, and the signature of one certificate checked against another's key.
//
// The issuer check looks at the signature alone, as its callers expect: neither the validity, nor the match
// of the issuer's name with the other's subject, nor key usage or basic constraints play a part.
#pragma once

#include "tsapi/kfo/crypto/digests.h"

namespace kfo {

inline constexpr u32 kCertificateKeyRoom = 512;

// 0 and at most 512 key bytes (an RSAPublicKey DER), or 1 with nothing written.
u32 Cert_Get_Public_Key(const u8* cert, u32 certLength, u8* key, u32* keyLength);
// 0 when the signature over the data is valid under the certificate's key, else 1.
u32 Crypt_Verify_Signature_By_Cert(DIGEST_ALG alg, const u8* cert, u32 certLength, const u8* data, u32 length,
                                   const u8* signature, u32 signatureLength);
// 0 and the block that the certificate's key signed; -1 when the certificate does not parse or the signature
// does not decrypt; 1 when the key does not decode.
i32 Soft_RSA_Public_Decrypt_By_Cert(const u8* signature, u32 signatureLength, u8* out, u32* outLength,
                                    const u8* cert, u16 certLength);
// 0 when cert's signature verifies with issuerCert's key; 1 otherwise and on any failure.
u32 Cert_Verify_By_Issuer(const u8* cert, u32 certLength, const u8* issuerCert, u32 issuerCertLength);

}  // namespace kfo
