// PKCS #10 certification requests (RFC 2986) for RSA keys, in the records of the certificate code:
//
//   CertificationRequest ::= SEQUENCE { certificationRequestInfo, signatureAlgorithm, signature BIT STRING }
//   CertificationRequestInfo ::= SEQUENCE { version INTEGER (0), subject Name, subjectPKInfo,
//                                           attributes [0] }
//
// The attributes are always written empty (A0 00), and those of a request that is read are dropped. Only
// version 0 is taken, either way. Reading checks no signature: a parsed request proves nothing about who
// holds the private key.
#pragma once

#include "tsapi/kfo/x509/certificate.h"
#include "tsapi/kfo/x509/flat.h"

namespace kfo {

// The most that the signed part may take.
inline constexpr u32 kRequestInfoWorkArea = 8192;

struct USER_PKCS10_CERT_REQ_INFO {
  u8 version;
  USER_X500_NAME subject;
  USER_X509_PUBLIC_KEY subjectPublicKeyInfo;
};

struct PKCS10_CERT_REQ_INFO {
  u8 version;
  X500_NAME* subject;
  X509_PUBLIC_KEY subjectPKInfo;
  DATA_BUFFER attributes;  // The whole [0] element.
};

u32 Der_Encode_PKCS10_Version(const DATA_BUFFER* content, DATA_BUFFER* out);
u32 Der_Decode_PKCS10_Version(u32 length, const u8* encoded, DATA_BUFFER* out);
u32 Der_Encode_PKCS10_CERT_REQ_INFO(const PKCS10_CERT_REQ_INFO* info, DATA_BUFFER* out);
u32 Der_Decode_PKCS10_CERT_REQ_INFO(u32 length, const u8* encoded, PKCS10_CERT_REQ_INFO* info);
u32 u2l_pkcs10_version(u8 version, PKCS10_CERT_REQ_INFO* info);
u32 l2u_pkcs10_version(u8 version, u8* out);
u32 u2l_attributes(DATA_BUFFER* out);
u32 l2u_attributes();
u32 u2l_USER_PKCS10_CERT_REQ_INFO(const USER_PKCS10_CERT_REQ_INFO* user, PKCS10_CERT_REQ_INFO* info);
u32 l2u_USER_PKCS10_CERT_REQ_INFO(const PKCS10_CERT_REQ_INFO* info, USER_PKCS10_CERT_REQ_INFO* user);
u32 Check_USER_PKCS10_CERT_REQ_INFO();
// out has room for kRequestInfoWorkArea bytes.
u32 c2d_USER_PKCS10_CERT_REQ_INFO(const USER_PKCS10_CERT_REQ_INFO* user, u8* out, u32* outLength);
u32 d2c_USER_PKCS10_CERT_REQ(u32 length, const u8* encoded, USER_PKCS10_CERT_REQ_INFO* user);
// The caller gives room for the whole request.
u32 c2d_USER_PKCS10_REQUEST(const USER_PKCS10_CERT_REQ_INFO* user, const USER_X509_ALG_ID* signatureAlgorithm,
                            const SIGN_KEY_SPEC* key, u8* out, u32* outLength);
// `signature` has room for kSignatureRoom octets; a longer one fails.
u32 d2c_USER_PKCS10_REQUEST(const u8* der, u32 length, USER_PKCS10_CERT_REQ_INFO* user,
                            USER_X509_ALG_ID* signatureAlgorithm, u8* signature, u32* signatureLength);

u32 ini_PKCS10_CERT_REQ_INFO(PKCS10_CERT_REQ_INFO* info);
u32 free_PKCS10_CERT_REQ_INFO(PKCS10_CERT_REQ_INFO* info);
u32 ini_USER_PKCS10_CERT_REQ_INFO(USER_PKCS10_CERT_REQ_INFO* user);
u32 free_USER_PKCS10_CERT_REQ_INFO(USER_PKCS10_CERT_REQ_INFO* user);

inline void dispose(PKCS10_CERT_REQ_INFO& info) { free_PKCS10_CERT_REQ_INFO(&info); }

// A request for the RSAPublicKey DER (at most 1,024 bytes), signed with md5WithRSAEncryption by the named
// key: 0, or 1 when it cannot be made (a version other than 0 among the reasons, and a text longer than its
// field: a name text over 255 bytes or a key text over 127). out has room for the request.
u32 P10_Create(u8 version, KFO_NAME_PARAMETERS(const char*, subject), const u8* publicKey,
               u32 publicKeyLength, const char* keyName, const char* keyExtra, u8* out, u32* outLength);
// 0, or 1 when the request does not decode. publicKey has room for 1,024 bytes.
u32 P10_Parse(const u8* der, u32 length, u32* version, KFO_NAME_PARAMETERS(char*, subject), u8* publicKey,
              u32* publicKeyLength);

}  // namespace kfo
