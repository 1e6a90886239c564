// Whole certificates: the signed part from its user record to DER and back, and the signed certificate.
//
// Encoding writes the line "ok" to standard output once the fields are converted, as callers of the library
// have always seen it. Decoding checks no signature: that is Cert_Verify_By_Issuer's (keys.h).
//
// Output buffers carry no capacity: the caller gives room for the whole result.
#pragma once

#include "tsapi/kfo/x509/records.h"

namespace kfo {

inline constexpr u32 kKeyNameRoom = 128;
// The most that the signed part of a created certificate may take.
inline constexpr u32 kCertificateWorkArea = 8192;
// The most that a decoded certificate's signature may take: keys up to 4,096 bits.
inline constexpr u32 kSignatureRoom = 512;
inline constexpr u32 kCertSetSlots = 5;
inline constexpr u32 kCertSetSlotRoom = 2048;

// The key that signs: the path of a key file, or a slot of the soft device. keyExtra is not read.
struct SIGN_KEY_SPEC {
  char keyName[kKeyNameRoom];
  char keyExtra[kKeyNameRoom];
};

// The certificates in use are those before the first length of 0.
struct USER_X509_CERT_SET {
  u8 cert[kCertSetSlots][kCertSetSlotRoom];
  u32 length[kCertSetSlots];
};

u32 u2l_USER_X509_TBS_CERT(const USER_X509_TBS_CERT* user, X509_TBS_CERT* tbs);
u32 l2u_USER_X509_TBS_CERT(const X509_TBS_CERT* tbs, USER_X509_TBS_CERT* user);
// Accepts every record.
u32 Check_USER_X509_TBS_CERT(const USER_X509_TBS_CERT* user);
u32 c2d_USER_X509_TBS_CERT(const USER_X509_TBS_CERT* user, u8* der, u32* length);
u32 d2c_USER_X509_TBS_CERT(const u8* der, u32 length, USER_X509_TBS_CERT* user);
u32 c2d_USER_X509_CERT(const USER_X509_TBS_CERT* user, const USER_X509_ALG_ID* signatureAlgorithm,
                       const SIGN_KEY_SPEC* key, u8* der, u32* length);
// `signature` has room for kSignatureRoom bytes; a longer signature fails the decode.
u32 d2c_USER_X509_CERT(const u8* der, u32 length, USER_X509_TBS_CERT* user,
                       USER_X509_ALG_ID* signatureAlgorithm, u8* signature, u32* signatureLength);
// SET OF Certificate in slot order, not sorted; 31 00 when no slot is in use.
u32 Der_Encode_X509_Cert_Set(const USER_X509_CERT_SET* set, u8* der, u32* length);

}  // namespace kfo
