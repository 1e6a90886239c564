// Object identifiers, and the fixed table that gives each one the library knows a small number of its own.
#pragma once

#include "tsapi/kfo/asn1/buffers.h"

namespace kfo {

// The DER codec touches only `value`; the two look-ups bridge the fields.
struct ASN1_OBJECT_ID {
  u32 oidValue;       // A row of the table, or 0 for none.
  DATA_BUFFER value;  // The content octets: 55 04 03 for 2.5.4.3.
};

u32 ini_ASN1_OBJECT_ID(ASN1_OBJECT_ID* id);
// Keeps `oidValue`.
u32 free_ASN1_OBJECT_ID(ASN1_OBJECT_ID* id);
u32 copy_ASN1_OBJECT_ID(ASN1_OBJECT_ID* to, u32 oidValue, u32 length, const u8* octets);

// Fills the empty `value` from `oidValue`. kNotFound leaves the record as it was.
u32 ASN1_Find_Object_ID(ASN1_OBJECT_ID* id);

// Sets `oidValue` to the first row that holds `value`. kNotFound leaves the record as it was.
u32 ASN1_Find_Oid_Value(ASN1_OBJECT_ID* id);

inline void dispose(ASN1_OBJECT_ID& id) { free_ASN1_OBJECT_ID(&id); }

// The rows that have a name. The table runs from 1 to 135 and has no row 85.
enum OidValue : u32 {
  kOidMd2WithRsaEncryption = 1,
  kOidMd5WithRsaEncryption = 2,
  kOidSha1WithRsaOiw = 3,
  kOidDsaWithSha1 = 4,
  kOidPkcs1 = 7,
  kOidRsaEncryption = 8,
  kOidMd4WithRsaEncryption = 10,
  kOidPkcs3 = 12,
  kOidDhKeyAgreement = 13,
  kOidPkcs5 = 14,
  kOidPbeWithMd2AndDesCbc = 15,
  kOidPbeWithMd5AndDesCbc = 16,
  kOidPkcs7 = 17,
  kOidData = 18,
  kOidSignedData = 19,
  kOidEnvelopedData = 20,
  kOidSignedAndEnvelopedData = 21,
  kOidDigestedData = 22,
  kOidEncryptedData = 23,
  kOidPkcs9 = 24,
  kOidEmailAddress = 25,
  kOidUnstructuredName = 26,
  kOidContentType = 27,
  kOidMessageDigest = 28,
  kOidSigningTime = 29,
  kOidCountersignature = 30,
  kOidChallengePassword = 31,
  kOidUnstructuredAddress = 32,
  kOidExtendedCertificateAttributes = 33,
  kOidMd2 = 34,
  kOidMd4 = 35,
  kOidMd5 = 36,
  kOidDesEcb = 37,
  kOidDesCfb = 38,
  kOidDesCbc = 39,
  kOidDesEde = 40,
  kOidRc2Cbc = 41,
  kOidRc4 = 42,
  kOidSha = 43,
  kOidShaWithRsaOiw = 44,
  kOidDesEde3Cbc = 45,
  kOidDesOfb = 46,
  kOidSha1 = 47,
  kOidSha1WithRsaEncryption = 48,
  kOidDsaWithShaOiw = 49,
  kOidDsaOiw = 50,
  kOidPbeWithSha1AndRc2Cbc = 51,
  kOidPbkdf2 = 52,
  kOidDsaWithSha1Oiw = 53,
  kOidCountryName = 56,
  kOidStateOrProvinceName = 57,
  kOidLocalityName = 58,
  kOidOrganizationName = 59,
  kOidOrganizationalUnitName = 60,
  kOidCommonName = 61,
  kOidSurname = 62,
  kOidStreetAddress = 63,
  kOidTitle = 64,
  kOidPostalAddress = 65,
  kOidPostalCode = 66,
  kOidTelephoneNumber = 67,
  kOidTelexNumber = 68,
  kOidX121Address = 69,
  kOidGivenName = 70,
  kOidInitials = 71,
  kOidPostOfficeBox = 72,
  kOidAuthorityKeyIdentifier = 73,
  kOidSubjectKeyIdentifier = 74,
  kOidKeyUsage = 75,
  kOidPrivateKeyUsagePeriod = 76,
  kOidCertificatePolicies = 77,
  kOidPolicyMappings = 78,
  kOidSubjectAltName = 79,
  kOidIssuerAltName = 80,
  kOidSubjectDirectoryAttributes = 81,
  kOidBasicConstraints = 82,
  kOidNameConstraints = 83,
  kOidPolicyConstraints = 84,
  kOidExtKeyUsage = 86,
  kOidCrlNumber = 87,
  kOidIssuingDistributionPoint = 88,
  kOidDeltaCrlIndicator = 89,
  kOidCertificateIssuer = 90,
  kOidReasonCode = 91,
  kOidHoldInstructionCode = 92,
  kOidInvalidityDate = 93,
  kOidQtCps = 94,
  kOidQtUnotice = 95,
  kOidAdOcsp = 96,
  kOidAdCaIssuers = 97,
  kOidKpServerAuth = 98,
  kOidKpClientAuth = 99,
  kOidKpCodeSigning = 100,
  kOidKpEmailProtection = 101,
  kOidKpIpsecEndSystem = 102,
  kOidKpIpsecTunnel = 103,
  kOidKpIpsecUser = 104,
  kOidKpTimeStamping = 105,
  kOidNetscapeCertType = 106,
  kOidNetscapeBaseUrl = 107,
  kOidNetscapeRevocationUrl = 108,
  kOidNetscapeCaRevocationUrl = 109,
  kOidNetscapeCertRenewalUrl = 110,
  kOidNetscapeCaPolicyUrl = 111,
  kOidNetscapeSslServerName = 112,
  kOidNetscapeComment = 113,
  kOidNetscapeCertSequence = 114,
  kOidSetHashedRootKey = 115,
  kOidSetCertificateType = 116,
  kOidSetMerchantData = 117,
  kOidSetCardCertRequired = 118,
  kOidSetTunneling = 119,
  kOidSetExtensions = 120,
  kOidSetQualifier = 121,
};

}  // namespace kfo
