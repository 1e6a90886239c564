#include "tsapi/kfo/asn1/object_id.h"

#include <algorithm>
#include <initializer_list>

#include "tsapi/kfo/asn1/error_log.h"

namespace kfo {
namespace {

struct OID_TABLE_ENTRY {
  u32 oidValue;
  u32 length;
  u8 octets[9];

  Bytes content() const { return {octets, length}; }
};

// Encodes the arcs while compiling: the first two share one number, and each number is written in base 128
// with the top bit set in all its octets but the last.
constexpr OID_TABLE_ENTRY row(u32 oid_value, std::initializer_list<u32> arcs) {
  OID_TABLE_ENTRY entry{oid_value, 0, {}};
  const auto append = [&entry](u32 number) {
    for (int shift = 28; shift > 0; shift -= 7) {
      if (number >> shift != 0) entry.octets[entry.length++] = static_cast<u8>(number >> shift | 0x80);
    }
    entry.octets[entry.length++] = static_cast<u8>(number & 0x7F);
  };
  append(arcs.begin()[0] * 40 + arcs.begin()[1]);
  std::for_each(arcs.begin() + 2, arcs.end(), append);
  return entry;
}

constexpr OID_TABLE_ENTRY OID_TABLE[] = {
    row(kOidMd2WithRsaEncryption, {1, 2, 840, 113549, 1, 1, 2}),
    row(kOidMd5WithRsaEncryption, {1, 2, 840, 113549, 1, 1, 4}),
    row(kOidSha1WithRsaOiw, {1, 3, 14, 3, 2, 29}),
    row(kOidDsaWithSha1, {1, 2, 10040, 4, 3}),
    row(5, {0, 0}),  // No identifier: the single octet 00.
    row(6, {0, 0}),  // Likewise.
    row(kOidPkcs1, {1, 2, 840, 113549, 1, 1}),
    row(kOidRsaEncryption, {1, 2, 840, 113549, 1, 1, 1}),
    row(9, {1, 2, 840, 113549, 1, 1, 2}),  // The octets of row 1 again, which wins on the way back.
    row(kOidMd4WithRsaEncryption, {1, 2, 840, 113549, 1, 1, 3}),
    row(11, {1, 2, 840, 113549, 1, 1, 4}),  // The octets of row 2 again.
    row(kOidPkcs3, {1, 2, 840, 113549, 1, 3}),
    row(kOidDhKeyAgreement, {1, 2, 840, 113549, 1, 3, 1}),
    row(kOidPkcs5, {1, 2, 840, 113549, 1, 5}),
    row(kOidPbeWithMd2AndDesCbc, {1, 2, 840, 113549, 1, 5, 1}),
    row(kOidPbeWithMd5AndDesCbc, {1, 2, 840, 113549, 1, 5, 3}),
    row(kOidPkcs7, {1, 2, 840, 113549, 1, 7}),
    row(kOidData, {1, 2, 840, 113549, 1, 7, 1}),
    row(kOidSignedData, {1, 2, 840, 113549, 1, 7, 2}),
    row(kOidEnvelopedData, {1, 2, 840, 113549, 1, 7, 3}),
    row(kOidSignedAndEnvelopedData, {1, 2, 840, 113549, 1, 7, 4}),
    row(kOidDigestedData, {1, 2, 840, 113549, 1, 7, 5}),
    row(kOidEncryptedData, {1, 2, 840, 113549, 1, 7, 6}),
    row(kOidPkcs9, {1, 2, 840, 113549, 1, 9}),
    row(kOidEmailAddress, {1, 2, 840, 113549, 1, 9, 1}),
    row(kOidUnstructuredName, {1, 2, 840, 113549, 1, 9, 2}),
    row(kOidContentType, {1, 2, 840, 113549, 1, 9, 3}),
    row(kOidMessageDigest, {1, 2, 840, 113549, 1, 9, 4}),
    row(kOidSigningTime, {1, 2, 840, 113549, 1, 9, 5}),
    row(kOidCountersignature, {1, 2, 840, 113549, 1, 9, 6}),
    row(kOidChallengePassword, {1, 2, 840, 113549, 1, 9, 7}),
    row(kOidUnstructuredAddress, {1, 2, 840, 113549, 1, 9, 8}),
    row(kOidExtendedCertificateAttributes, {1, 2, 840, 113549, 1, 9, 9}),
    row(kOidMd2, {1, 2, 840, 113549, 2, 2}),
    row(kOidMd4, {1, 2, 840, 113549, 2, 4}),
    row(kOidMd5, {1, 2, 840, 113549, 2, 5}),
    row(kOidDesEcb, {1, 3, 14, 3, 2, 6}),
    row(kOidDesCfb, {1, 3, 14, 3, 2, 9}),
    row(kOidDesCbc, {1, 3, 14, 3, 2, 7}),
    row(kOidDesEde, {1, 3, 14, 3, 2, 17}),
    row(kOidRc2Cbc, {1, 2, 840, 113549, 3, 2}),
    row(kOidRc4, {1, 2, 840, 113549, 3, 4}),
    row(kOidSha, {1, 3, 14, 3, 2, 18}),
    row(kOidShaWithRsaOiw, {1, 3, 14, 3, 2, 15}),
    row(kOidDesEde3Cbc, {1, 2, 840, 113549, 3, 7}),
    row(kOidDesOfb, {1, 3, 14, 3, 2, 8}),
    row(kOidSha1, {1, 3, 14, 3, 2, 26}),
    row(kOidSha1WithRsaEncryption, {1, 2, 840, 113549, 1, 1, 5}),
    row(kOidDsaWithShaOiw, {1, 3, 14, 3, 2, 13}),
    row(kOidDsaOiw, {1, 3, 14, 3, 2, 12}),
    row(kOidPbeWithSha1AndRc2Cbc, {1, 2, 840, 113549, 1, 5, 11}),
    row(kOidPbkdf2, {1, 2, 840, 113549, 1, 5, 12}),
    row(kOidDsaWithSha1Oiw, {1, 3, 14, 3, 2, 27}),
    row(54, {2, 5, 8, 3, 101}),
    row(55, {2, 5, 8, 3, 100}),
    row(kOidCountryName, {2, 5, 4, 6}),
    row(kOidStateOrProvinceName, {2, 5, 4, 8}),
    row(kOidLocalityName, {2, 5, 4, 7}),
    row(kOidOrganizationName, {2, 5, 4, 10}),
    row(kOidOrganizationalUnitName, {2, 5, 4, 11}),
    row(kOidCommonName, {2, 5, 4, 3}),
    row(kOidSurname, {2, 5, 4, 4}),
    row(kOidStreetAddress, {2, 5, 4, 9}),
    row(kOidTitle, {2, 5, 4, 12}),
    row(kOidPostalAddress, {2, 5, 4, 16}),
    row(kOidPostalCode, {2, 5, 4, 17}),
    row(kOidTelephoneNumber, {2, 5, 4, 20}),
    row(kOidTelexNumber, {2, 5, 4, 21}),
    row(kOidX121Address, {2, 5, 4, 24}),
    row(kOidGivenName, {2, 5, 4, 42}),
    row(kOidInitials, {2, 5, 4, 43}),
    row(kOidPostOfficeBox, {2, 5, 4, 18}),
    row(kOidAuthorityKeyIdentifier, {2, 5, 29, 35}),
    row(kOidSubjectKeyIdentifier, {2, 5, 29, 14}),
    row(kOidKeyUsage, {2, 5, 29, 15}),
    row(kOidPrivateKeyUsagePeriod, {2, 5, 29, 16}),
    row(kOidCertificatePolicies, {2, 5, 29, 32}),
    row(kOidPolicyMappings, {2, 5, 29, 33}),
    row(kOidSubjectAltName, {2, 5, 29, 17}),
    row(kOidIssuerAltName, {2, 5, 29, 18}),
    row(kOidSubjectDirectoryAttributes, {2, 5, 29, 9}),
    row(kOidBasicConstraints, {2, 5, 29, 19}),
    row(kOidNameConstraints, {2, 5, 29, 30}),
    row(kOidPolicyConstraints, {2, 5, 29, 36}),
    row(kOidExtKeyUsage, {2, 5, 29, 37}),
    row(kOidCrlNumber, {2, 5, 29, 20}),
    row(kOidIssuingDistributionPoint, {2, 5, 29, 28}),
    row(kOidDeltaCrlIndicator, {2, 5, 29, 27}),
    row(kOidCertificateIssuer, {2, 5, 29, 29}),
    row(kOidReasonCode, {2, 5, 29, 21}),
    row(kOidHoldInstructionCode, {2, 5, 29, 23}),
    row(kOidInvalidityDate, {2, 5, 29, 24}),
    row(kOidQtCps, {1, 3, 6, 1, 5, 5, 7, 2, 1}),
    row(kOidQtUnotice, {1, 3, 6, 1, 5, 5, 7, 2, 2}),
    row(kOidAdOcsp, {1, 3, 6, 1, 5, 5, 7, 48, 1}),
    row(kOidAdCaIssuers, {1, 3, 6, 1, 5, 5, 7, 48, 2}),
    row(kOidKpServerAuth, {1, 3, 6, 1, 5, 5, 7, 3, 1}),
    row(kOidKpClientAuth, {1, 3, 6, 1, 5, 5, 7, 3, 2}),
    row(kOidKpCodeSigning, {1, 3, 6, 1, 5, 5, 7, 3, 3}),
    row(kOidKpEmailProtection, {1, 3, 6, 1, 5, 5, 7, 3, 4}),
    row(kOidKpIpsecEndSystem, {1, 3, 6, 1, 5, 5, 7, 3, 5}),
    row(kOidKpIpsecTunnel, {1, 3, 6, 1, 5, 5, 7, 3, 6}),
    row(kOidKpIpsecUser, {1, 3, 6, 1, 5, 5, 7, 3, 7}),
    row(kOidKpTimeStamping, {1, 3, 6, 1, 5, 5, 7, 3, 8}),
    row(kOidNetscapeCertType, {2, 16, 840, 1, 113730, 1, 1}),
    row(kOidNetscapeBaseUrl, {2, 16, 840, 1, 113730, 1, 2}),
    row(kOidNetscapeRevocationUrl, {2, 16, 840, 1, 113730, 1, 3}),
    row(kOidNetscapeCaRevocationUrl, {2, 16, 840, 1, 113730, 1, 4}),
    row(kOidNetscapeCertRenewalUrl, {2, 16, 840, 1, 113730, 1, 7}),
    row(kOidNetscapeCaPolicyUrl, {2, 16, 840, 1, 113730, 1, 8}),
    row(kOidNetscapeSslServerName, {2, 16, 840, 1, 113730, 1, 12}),
    row(kOidNetscapeComment, {2, 16, 840, 1, 113730, 1, 13}),
    row(kOidNetscapeCertSequence, {2, 16, 840, 1, 113730, 2, 5}),
    row(kOidSetHashedRootKey, {2, 23, 42, 7, 0}),
    row(kOidSetCertificateType, {2, 23, 42, 7, 1}),
    row(kOidSetMerchantData, {2, 23, 42, 7, 2}),
    row(kOidSetCardCertRequired, {2, 23, 42, 7, 3}),
    row(kOidSetTunneling, {2, 23, 42, 7, 4}),
    row(kOidSetExtensions, {2, 23, 42, 7, 5}),
    row(kOidSetQualifier, {2, 23, 42, 7, 6}),
    row(122, {2, 16, 840, 1, 113731, 1}),
    row(123, {2, 16, 840, 1, 113731, 2}),
    row(124, {2, 16, 840, 1, 113731, 3}),
    row(125, {2, 16, 840, 1, 113731, 4}),
    row(126, {2, 16, 840, 1, 113731, 10}),
    row(127, {2, 16, 840, 1, 113731, 11}),
    row(128, {2, 16, 840, 1, 113731, 12}),
    row(129, {2, 16, 840, 1, 113731, 13}),
    row(130, {2, 16, 840, 1, 113731, 14}),
    row(131, {2, 16, 840, 1, 113731, 15}),
    row(132, {2, 16, 840, 1, 113731, 16}),
    row(133, {2, 16, 840, 1, 113731, 17}),
    row(134, {2, 16, 840, 1, 113731, 18}),
    row(135, {2, 16, 840, 1, 113731, 19}),
};

constexpr char kNoSuchRow[] = "ASN1 oidValue not found";

}  // namespace

u32 ini_ASN1_OBJECT_ID(ASN1_OBJECT_ID* id) {
  *id = {};
  return kOk;
}

u32 free_ASN1_OBJECT_ID(ASN1_OBJECT_ID* id) { return free_DATA_BUFFER(&id->value); }

u32 copy_ASN1_OBJECT_ID(ASN1_OBJECT_ID* to, u32 oidValue, u32 length, const u8* octets) {
  to->oidValue = oidValue;
  return copy_DATA_BUFFER(&to->value, length, octets) == kOk ? kOk : fail(149, 1, "copy_DATA_BUFFER");
}

u32 ASN1_Find_Object_ID(ASN1_OBJECT_ID* id) {
  Clear_Error_Messages();
  const auto* entry = std::ranges::find(OID_TABLE, id->oidValue, &OID_TABLE_ENTRY::oidValue);
  if (entry == std::end(OID_TABLE)) return fail(101, 1, kNoSuchRow, kNotFound);
  if (copy_DATA_BUFFER(&id->value, entry->length, entry->octets) != kOk)
    return fail(101, 2, "copy DATA_BUFFER");
  return kOk;
}

u32 ASN1_Find_Oid_Value(ASN1_OBJECT_ID* id) {
  Clear_Error_Messages();
  const auto* entry = std::ranges::find_if(OID_TABLE, [id](const OID_TABLE_ENTRY& candidate) {
    return std::ranges::equal(candidate.content(), view(id->value));
  });
  if (entry == std::end(OID_TABLE)) return fail(102, 1, kNoSuchRow, kNotFound);
  id->oidValue = entry->oidValue;
  return kOk;
}

}  // namespace kfo
