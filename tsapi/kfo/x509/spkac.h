// Netscape certificate requests, the SignedPublicKeyAndChallenge that a browser's key generator makes:
//
//   SignedPublicKeyAndChallenge ::= SEQUENCE { publicKeyAndChallenge, signatureAlgorithm,
//                                              signature BIT STRING }
//   PublicKeyAndChallenge ::= SEQUENCE { spki SubjectPublicKeyInfo, challenge IA5String }
//
// There is only a reader, and it checks no signature: the key and the challenge are delivered whether or not
// the request was signed with that key.
#pragma once

#include "tsapi/kfo/x509/certificate.h"

namespace kfo {

inline constexpr u32 kChallengeRoom = 32;  // 31 characters and the NUL

struct NETSCAPE_CERT_REQ_INFO {
  X509_PUBLIC_KEY spki;
  DATA_BUFFER challenge;  // The IA5String's content.
};

struct USER_NETSCAPE_CERT_REQ_INFO {
  USER_X509_PUBLIC_KEY subjectPublicKeyInfo;
  char challenge[kChallengeRoom];
};

// 0, or 1 when the request does not decode or its challenge is longer than 31 characters; nothing is written
// then. publicKey has room for 1,024 bytes, challenge for kChallengeRoom.
u32 Netscape_Req_Parse(const u8* der, u32 length, u8* publicKey, u32* publicKeyLength, char* challenge);
// `signature` has room for kSignatureRoom octets.
u32 d2c_USER_NETSCAPE_CERT_REQ(const u8* der, u32 length, USER_NETSCAPE_CERT_REQ_INFO* user,
                               USER_X509_ALG_ID* signatureAlgorithm, u8* signature, u32* signatureLength);
u32 d2c_USER_NETSCAPE_CERT_REQ_INFO(u32 length, const u8* encoded, USER_NETSCAPE_CERT_REQ_INFO* user);
u32 Der_Decode_NETSCAPE_CERT_REQ_INFO(u32 length, const u8* encoded, NETSCAPE_CERT_REQ_INFO* info);
u32 l2u_USER_NETSCAPE_CERT_REQ_INFO(const NETSCAPE_CERT_REQ_INFO* info, USER_NETSCAPE_CERT_REQ_INFO* user);
// 0, or 1 when the text does not fit the challenge field.
u32 l2u_challenge(u32 length, const u8* text, char* out);
u32 ini_NETSCAPE_CERT_REQ_INFO(NETSCAPE_CERT_REQ_INFO* info);
u32 free_NETSCAPE_CERT_REQ_INFO(NETSCAPE_CERT_REQ_INFO* info);
u32 ini_USER_NETSCAPE_CERT_REQ_INFO(USER_NETSCAPE_CERT_REQ_INFO* user);
u32 free_USER_NETSCAPE_CERT_REQ_INFO(USER_NETSCAPE_CERT_REQ_INFO* user);

inline void dispose(NETSCAPE_CERT_REQ_INFO& info) { free_NETSCAPE_CERT_REQ_INFO(&info); }

}  // namespace kfo
