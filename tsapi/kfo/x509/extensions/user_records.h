// The flat records of the extensions that certificates carry, and the block of them that a certificate's flat
// record holds. They own nothing; each record ends with its own critical flag. A record means something only
// when its presence word in CERT_EXTN_INFO is 1.
#pragma once

#include "tsapi/kfo/x509/name_slots.h"

namespace kfo {

inline constexpr u32 kKeyIdentifierRoom = 32;
inline constexpr u32 kGeneralNamesRoom = 8;
inline constexpr u32 kPoliciesRoom = 16;
inline constexpr u32 kPolicyOidRoom = 32;
inline constexpr u32 kQualifierRoom = 256;
inline constexpr u32 kPeriodTextRoom = 64;
inline constexpr u32 kRootKeyHashRoom = 64;
inline constexpr u32 kPrivateExtensionsRoom = 8;
inline constexpr u32 kPrivateOidRoom = 32;
inline constexpr u32 kPrivateValueRoom = 256;
inline constexpr u32 kSerialRoom = 128;
inline constexpr u32 kKeyPurposes = 8;

struct USER_SERIAL_NUMBER {
  u8 bytes[kSerialRoom];  // Big-endian magnitude, left-aligned.
  u16 length;
};

// Only the directoryName kind exists: flags[3] is 1 for an entry that holds one.
struct USER_GeneralName {
  u32 flags[8];
  USER_X500_NAME directoryName;
};

inline constexpr u32 kDirectoryNameFlag = 3;

struct USER_GeneralNames {
  USER_GeneralName entries[kGeneralNamesRoom];
  u32 count;
};

struct USER_XEXT_AuthorityKeyIdentifier {
  u32 hasKeyIdentifier;
  u32 hasIssuerAndSerial;  // One flag for the issuer and its certificate's serial.
  u8 keyIdentifier[kKeyIdentifierRoom];
  u32 keyIdentifierLength;
  USER_GeneralNames authorityCertIssuer;
  USER_SERIAL_NUMBER authorityCertSerialNumber;
  u8 critical;
};

struct USER_XEXT_SubjectKeyIdentifier {
  u8 keyIdentifier[kKeyIdentifierRoom];
  u32 keyIdentifierLength;
  u8 critical;
};

// Writing: 14 digits without a zone letter. Read: the GeneralizedTime text as it stands, its Z included.
struct USER_XEXT_PrivateKeyUsagePeriod {
  u32 hasNotBefore;
  u32 hasNotAfter;
  char notBefore[kPeriodTextRoom];
  char notAfter[kPeriodTextRoom];
  u8 critical;
};

struct USER_XEXT_CertificatePolicies {
  u8 policyIdentifier[kPoliciesRoom][kPolicyOidRoom];  // Content octets.
  u32 policyIdentifierLength[kPoliciesRoom];
  char qualifier[kPoliciesRoom][kQualifierRoom];  // A CPS URI; empty for none.
  u32 count;
  u8 critical;
};

struct USER_XEXT_BasicConstraints {
  u8 cA;
  u32 pathLenConstraint;  // 0 to 255.
  u8 hasPathLen;
  u8 critical;
};

// Bit (1 << n) is named bit n: 0x001 digitalSignature ... 0x100 decipherOnly.
struct USER_XEXT_KeyUsage {
  u32 keyUsage;
  u32 critical;
};

// serverAuth, clientAuth, codeSigning, emailProtection, ipsecEndSystem, ipsecTunnel, ipsecUser, timeStamping.
struct USER_XEXT_ExtKeyUsage {
  u32 purpose[kKeyPurposes];
  u8 critical;
};

// 0x01 SSL client ... 0x80 object-signing CA.
struct USER_NE_EXT_CertType {
  u32 certType;
  u32 critical;
};

// 0x001 card ... 0x200 acq.
struct USER_SET_EXT_CertType {
  u32 certType;
  u32 critical;
};

struct USER_SET_EXT_hashedRootKey {
  u8 rootKeyHash[kRootKeyHashRoom];
  u32 rootKeyHashLength;
  u32 critical;
};

// Extensions whose identifiers the table does not hold, carried as they stand.
struct USER_privateExt {
  u8 oid[kPrivateExtensionsRoom][kPrivateOidRoom];
  u32 oidLength[kPrivateExtensionsRoom];
  u8 critical[kPrivateExtensionsRoom];
  u8 value[kPrivateExtensionsRoom][kPrivateValueRoom];
  u32 valueLength[kPrivateExtensionsRoom];
  u32 count;
};

// The indexes of the presence words.
enum ExtensionSlot : u32 {
  kAuthorityKeyIdentifierSlot,
  kSubjectKeyIdentifierSlot,
  kPrivateKeyUsagePeriodSlot,
  kCertificatePoliciesSlot,
  kBasicConstraintsSlot,
  kKeyUsageSlot,
  kExtKeyUsageSlot,
  kNetscapeCertTypeSlot,
  kSetCertTypeSlot,
  kSetHashedRootKeySlot,
  kPrivateExtensionsSlot,
  kExtensionSlots,
};

struct CERT_EXTN_INFO {
  u32 present[kExtensionSlots];
  USER_XEXT_AuthorityKeyIdentifier authorityKeyIdentifier;
  USER_XEXT_SubjectKeyIdentifier subjectKeyIdentifier;
  USER_XEXT_PrivateKeyUsagePeriod privateKeyUsagePeriod;
  USER_XEXT_CertificatePolicies certificatePolicies;
  USER_XEXT_BasicConstraints basicConstraints;
  USER_XEXT_KeyUsage keyUsage;
  USER_XEXT_ExtKeyUsage extKeyUsage;
  USER_NE_EXT_CertType netscapeCertType;
  USER_SET_EXT_CertType setCertType;
  USER_SET_EXT_hashedRootKey setHashedRootKey;
  USER_privateExt privateExtensions;
};

}  // namespace kfo
