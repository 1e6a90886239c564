// The flat certificate functions: every field of a certificate goes in or comes out as an argument of its
// own, so that a caller never handles the records. They are the library's internal surface; none is exported.
//
// Texts are NUL-terminated GBK. A name is sixteen texts in the slot order of USER_X500_NAME. Outputs carry
// no capacity: each needs the room of the record field it receives (a name text 256 bytes, a time text 64,
// parameters and a key 1,024, a serial 128, a policy identifier 32 and its qualifier 256, a root key digest
// 64, a signature 512). An input longer than its field fails the call with a line in the error log, and so
// does a time (of the validity or of the period of use) that is no user time of conversions.h.
//
// The extension mask and the critical mask of Cert_Create and Cert_Parse have one bit per extension:
//   0x1 AuthorityKeyIdentifier, 0x2 KeyUsage, 0x4 PrivateKeyUsagePeriod, 0x8 CertificatePolicies,
//   0x10 BasicConstraints, 0x40 Netscape certificate type, 0x80 SET hashedRootKey, 0x100 SET certificate
//   type.
// Other bits mean nothing. SubjectKeyIdentifier and ExtKeyUsage have none; the private extensions travel as
// a whole USER_privateExt.
#pragma once

#include "tsapi/kfo/x509/certificate.h"

// Sixteen name texts as parameters, as arguments of a call, and as an array in the body.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KFO_NAME_PARAMETERS(type, name)                                                                     \
  type name##0, type name##1, type name##2, type name##3, type name##4, type name##5, type name##6,         \
      type name##7, type name##8, type name##9, type name##10, type name##11, type name##12, type name##13, \
      type name##14, type name##15
#define KFO_NAME_ARGUMENTS(name)                                                                      \
  name##0, name##1, name##2, name##3, name##4, name##5, name##6, name##7, name##8, name##9, name##10, \
      name##11, name##12, name##13, name##14, name##15
#define KFO_NAME_ARRAY(name) \
  { KFO_NAME_ARGUMENTS(name) }

// NOLINTEND(bugprone-macro-parentheses)

namespace kfo {

enum FlatExtensionBit : u32 {
  kFlatAuthorityKeyIdentifier = 0x1,
  kFlatKeyUsage = 0x2,
  kFlatPrivateKeyUsagePeriod = 0x4,
  kFlatCertificatePolicies = 0x8,
  kFlatBasicConstraints = 0x10,
  kFlatNetscapeCertType = 0x40,
  kFlatSetHashedRootKey = 0x80,
  kFlatSetCertType = 0x100,
};

inline constexpr u32 kFlatPolicies = 4;
inline constexpr u32 kNoPathLength = 0xFFFFFFFF;
inline constexpr u32 kNoSuchItem = 0xFFFFFFFF;

// What Cert_Parse delivers, as one record: the library's own callers read a certificate through this.
struct CERT_FIELDS {
  USER_X509_TBS_CERT tbs;
  USER_X509_ALG_ID signatureAlgorithm;
  u8 signature[kSignatureRoom];
  u32 signatureLength;
};

// d2c_USER_X509_CERT into the record.
u32 Cert_Read(const u8* der, u32 length, CERT_FIELDS* fields);

// A text longer than 255 bytes leaves its slot empty, with a line in the error log, and gives false: a caller
// refuses the name rather than sign for another one.
bool Name_Fields_In(KFO_NAME_PARAMETERS(const char*, text), USER_X500_NAME* name);
void Name_Fields_Out(const USER_X500_NAME* name, KFO_NAME_PARAMETERS(char*, text));

// 0, or 1 when the certificate does not decode; then nothing is written. The outputs of an extension that the
// certificate lacks keep what they held.
u32 Cert_Parse(const u8* der, u32 length, u32* version, u8* serialNumber, u32* serialNumberLength,
               u32* signatureUid, u8* signatureParameters, u32* signatureParametersLength,
               KFO_NAME_PARAMETERS(char*, issuer), char* notBefore, char* notAfter,
               KFO_NAME_PARAMETERS(char*, subject), u8* publicKey, u32* publicKeyLength, u8* issuerUniqueID,
               u32* issuerUniqueIDLength, u8* subjectUniqueID, u32* subjectUniqueIDLength, u8* signature,
               u32* signatureLength, u32* extensionMask, u32* criticalMask,
               KFO_NAME_PARAMETERS(char*, authorityIssuer), u8* authoritySerial, u32* authoritySerialLength,
               u8* policy1, u32* policy1Length, char* qualifier1, u8* policy2, u32* policy2Length,
               char* qualifier2, u8* policy3, u32* policy3Length, char* qualifier3, u8* policy4,
               u32* policy4Length, char* qualifier4, char* periodNotBefore, char* periodNotAfter, u32* cA,
               u32* pathLenConstraint, u32* keyUsage, u32* netscapeCertType, u32* setCertType,
               u8* rootKeyHash, u32* rootKeyHashLength, void* unused91, void* unused92,
               u8* privateExtensions);

// 0, or 1 when encoding or signing fails. The TBSCertificate always carries its version.
u32 Cert_Create(u8 version, const u8* serialNumber, u16 serialNumberLength, u16 signatureUid,
                const u8* signatureParameters, u16 signatureParametersLength,
                KFO_NAME_PARAMETERS(const char*, issuer), const char* notBefore, const char* notAfter,
                KFO_NAME_PARAMETERS(const char*, subject), const u8* publicKey, u32 publicKeyLength,
                const void* unused42, const void* unused43, const void* unused44, const void* unused45,
                u32 extensionMask, u32 criticalMask, KFO_NAME_PARAMETERS(const char*, authorityIssuer),
                const u8* authoritySerial, u32 authoritySerialLength, const u8* policy1, i32 policy1Length,
                const char* qualifier1, const u8* policy2, i32 policy2Length, const char* qualifier2,
                const u8* policy3, i32 policy3Length, const char* qualifier3, const u8* policy4,
                i32 policy4Length, const char* qualifier4, const char* periodNotBefore,
                const char* periodNotAfter, u8 cA, i32 pathLenConstraint, u32 keyUsage, u32 netscapeCertType,
                u32 setCertType, const u8* rootKeyHash, u32 rootKeyHashLength, const void* unused87,
                const void* unused88, const u8* privateExtensions, const char* keyName, const char* keyExtra,
                u8* der, u32* derLength);

// Item 1 the version digit, 2 the serial in decimal, 3 the signature algorithm's name, 4 to 10 issuer
// C, O, OU, ST, CN, L and e-mail, 11 and 12 the validity, 13 to 19 the subject's as 4 to 10, 20 the public
// key bytes, 21 nothing (no field carries it). 0; 1 when the certificate does not decode; kNoSuchItem for
// another item or a serial that has no decimal text. out has room for 1,024 bytes.
u32 Cert_Get_Item(const u8* der, u32 length, u32 item, char* out, u32* outLength);

// The SHA-1 digest of the key's SubjectPublicKeyInfo with rsaEncryption and NULL parameters: 20 bytes.
u32 Crypt_Gen_Key_Identifier(const u8* publicKey, u32 publicKeyLength, u8* out, u32* outLength);

// SET OF the two certificates of at most 2,048 bytes each; a length1 of 0 gives the empty SET.
u32 Cert_Encode_Set(const u8* cert1, u32 length1, const u8* cert2, u32 length2, u8* out, u32* outLength);

// A certificates-only PKCS #7 message of an encoded SET OF certificates (chains.h).
u32 P7_Encode_Cert(const u8* certSet, u32 length, u8* out, u32* outLength);

}  // namespace kfo
