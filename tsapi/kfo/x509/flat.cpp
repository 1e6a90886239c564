#include "tsapi/kfo/x509/flat.h"

#include <cstring>
#include <memory>

#include "tsapi/kfo/asn1/blocks.h"
#include "tsapi/kfo/asn1/elements.h"
#include "tsapi/kfo/crypto/digests.h"
#include "tsapi/kfo/x509/chains.h"
#include "tsapi/kfo/x509/conversions.h"
#include "tsapi/kfo/x509/decimal.h"
#include "tsapi/kfo/x509/fields.h"
#include "tsapi/kfo/x509/fixed_fields.h"

namespace kfo {
namespace {

// The flat functions have no number of their own; their lines name the function and the argument.
constexpr u32 kFlatFuncNo = 0;
constexpr u8 kNullParameters[] = {0x05, 0x00};

struct FlatRow {
  u32 bit;
  ExtensionSlot slot;
  bool (*critical)(const CERT_EXTN_INFO&);
  void (*set_critical)(CERT_EXTN_INFO&, bool);
};

template <auto kRecord>
constexpr FlatRow flat_row(u32 bit, ExtensionSlot slot) {
  return {bit, slot, [](const CERT_EXTN_INFO& info) { return (info.*kRecord).critical != 0; },
          [](CERT_EXTN_INFO& info, bool critical) { (info.*kRecord).critical = critical; }};
}

// In the order in which Cert_Create and Cert_Parse take them.
constexpr FlatRow kFlatExtensions[] = {
    flat_row<&CERT_EXTN_INFO::authorityKeyIdentifier>(kFlatAuthorityKeyIdentifier,
                                                      kAuthorityKeyIdentifierSlot),
    flat_row<&CERT_EXTN_INFO::keyUsage>(kFlatKeyUsage, kKeyUsageSlot),
    flat_row<&CERT_EXTN_INFO::privateKeyUsagePeriod>(kFlatPrivateKeyUsagePeriod, kPrivateKeyUsagePeriodSlot),
    flat_row<&CERT_EXTN_INFO::certificatePolicies>(kFlatCertificatePolicies, kCertificatePoliciesSlot),
    flat_row<&CERT_EXTN_INFO::basicConstraints>(kFlatBasicConstraints, kBasicConstraintsSlot),
    flat_row<&CERT_EXTN_INFO::netscapeCertType>(kFlatNetscapeCertType, kNetscapeCertTypeSlot),
    flat_row<&CERT_EXTN_INFO::setCertType>(kFlatSetCertType, kSetCertTypeSlot),
    flat_row<&CERT_EXTN_INFO::setHashedRootKey>(kFlatSetHashedRootKey, kSetHashedRootKeySlot),
};

// A text that does not fit leaves its slot empty, with a line in the error log.
bool put_name(USER_X500_NAME* name, const char* const (&texts)[kNameSlots]) {
  bool fits = true;
  for (u32 slot = 0; slot < kNameSlots; ++slot) {
    if (put_text(name->slot[slot], texts[slot])) continue;
    name->slot[slot][0] = '\0';
    Push_Error_Message(kFlatFuncNo, 1, "Name_Fields_In: name text longer than 255 bytes");
    fits = false;
  }
  return fits;
}

void take_name(const USER_X500_NAME& name, char* const (&texts)[kNameSlots]) {
  for (u32 slot = 0; slot < kNameSlots; ++slot) std::strcpy(texts[slot], name.slot[slot]);
}

struct Policy {
  const u8* id;
  i32 length;
  const char* qualifier;
};

struct PolicyOut {
  u8* id;
  u32* length;
  char* qualifier;
};

}  // namespace

u32 Cert_Read(const u8* der, u32 length, CERT_FIELDS* fields) {
  return d2c_USER_X509_CERT(der, length, &fields->tbs, &fields->signatureAlgorithm, fields->signature,
                            &fields->signatureLength);
}

bool Name_Fields_In(KFO_NAME_PARAMETERS(const char*, text), USER_X500_NAME* name) {
  const char* const texts[kNameSlots] = KFO_NAME_ARRAY(text);
  return put_name(name, texts);
}

void Name_Fields_Out(const USER_X500_NAME* name, KFO_NAME_PARAMETERS(char*, text)) {
  char* const texts[kNameSlots] = KFO_NAME_ARRAY(text);
  take_name(*name, texts);
}

u32 Cert_Parse(const u8* der, u32 length, u32* version, u8* serialNumber, u32* serialNumberLength,
               u32* signatureUid, u8* signatureParameters, u32* signatureParametersLength,
               KFO_NAME_PARAMETERS(char*, issuer), char* notBefore, char* notAfter,
               KFO_NAME_PARAMETERS(char*, subject), u8* publicKey, u32* publicKeyLength, u8*,
               u32* issuerUniqueIDLength, u8*, u32* subjectUniqueIDLength, u8* signature,
               u32* signatureLength, u32* extensionMask, u32* criticalMask,
               KFO_NAME_PARAMETERS(char*, authorityIssuer), u8* authoritySerial, u32* authoritySerialLength,
               u8* policy1, u32* policy1Length, char* qualifier1, u8* policy2, u32* policy2Length,
               char* qualifier2, u8* policy3, u32* policy3Length, char* qualifier3, u8* policy4,
               u32* policy4Length, char* qualifier4, char* periodNotBefore, char* periodNotAfter, u32* cA,
               u32* pathLenConstraint, u32* keyUsage, u32* netscapeCertType, u32* setCertType,
               u8* rootKeyHash, u32* rootKeyHashLength, void*, void*, u8* privateExtensions) {
  HeapRecord<CERT_FIELDS> work;
  if (!work.record) return fail(kFlatFuncNo, 1, "Cert_Parse: malloc");
  const CERT_FIELDS& fields = *work.record;
  if (Cert_Read(der, length, work.record) != kOk) return kFailed;
  const USER_X509_TBS_CERT& tbs = fields.tbs;
  const CERT_EXTN_INFO& info = tbs.extensions;

  *version = tbs.version;
  std::memcpy(serialNumber, tbs.serialNumber.bytes, tbs.serialNumber.length);
  *serialNumberLength = tbs.serialNumber.length;
  *signatureUid = tbs.signature.Uid;
  std::memcpy(signatureParameters, tbs.signature.parameters, tbs.signature.parametersLength);
  *signatureParametersLength = tbs.signature.parametersLength;
  Name_Fields_Out(&tbs.issuer, KFO_NAME_ARGUMENTS(issuer));
  std::strcpy(notBefore, tbs.notBefore);
  std::strcpy(notAfter, tbs.notAfter);
  Name_Fields_Out(&tbs.subject, KFO_NAME_ARGUMENTS(subject));
  std::memcpy(publicKey, tbs.subjectPublicKey.key, tbs.subjectPublicKey.keyLength);
  *publicKeyLength = tbs.subjectPublicKey.keyLength;
  *issuerUniqueIDLength = *subjectUniqueIDLength = 0;
  std::memcpy(signature, fields.signature, fields.signatureLength);
  *signatureLength = fields.signatureLength;
  *extensionMask = *criticalMask = 0;

  for (const FlatRow& row : kFlatExtensions) {
    if (!tbs.extensionsPresent || !info.present[row.slot]) continue;
    *extensionMask |= row.bit;
    if (row.critical(info)) *criticalMask |= row.bit;
    switch (row.bit) {
      case kFlatAuthorityKeyIdentifier: {
        const USER_XEXT_AuthorityKeyIdentifier& aki = info.authorityKeyIdentifier;
        static const USER_X500_NAME kNoName{};
        take_name(aki.hasIssuerAndSerial && aki.authorityCertIssuer.count > 0
                      ? aki.authorityCertIssuer.entries[0].directoryName
                      : kNoName,
                  KFO_NAME_ARRAY(authorityIssuer));
        const u16 serial = aki.hasIssuerAndSerial ? aki.authorityCertSerialNumber.length : 0;
        std::memcpy(authoritySerial, aki.authorityCertSerialNumber.bytes, serial);
        *authoritySerialLength = serial;
        break;
      }
      case kFlatKeyUsage: *keyUsage = info.keyUsage.keyUsage; break;
      case kFlatPrivateKeyUsagePeriod:
        std::strcpy(periodNotBefore,
                    info.privateKeyUsagePeriod.hasNotBefore ? info.privateKeyUsagePeriod.notBefore : "");
        std::strcpy(periodNotAfter,
                    info.privateKeyUsagePeriod.hasNotAfter ? info.privateKeyUsagePeriod.notAfter : "");
        break;
      case kFlatCertificatePolicies: {
        const PolicyOut groups[kFlatPolicies] = {{policy1, policy1Length, qualifier1},
                                                 {policy2, policy2Length, qualifier2},
                                                 {policy3, policy3Length, qualifier3},
                                                 {policy4, policy4Length, qualifier4}};
        const USER_XEXT_CertificatePolicies& policies = info.certificatePolicies;
        for (u32 k = 0; k < kFlatPolicies; ++k) {
          *groups[k].length = 0;
          groups[k].qualifier[0] = '\0';
          if (k >= policies.count) continue;
          std::memcpy(groups[k].id, policies.policyIdentifier[k], policies.policyIdentifierLength[k]);
          *groups[k].length = policies.policyIdentifierLength[k];
          std::strcpy(groups[k].qualifier, policies.qualifier[k]);
        }
        break;
      }
      case kFlatBasicConstraints:
        *cA = info.basicConstraints.cA;
        *pathLenConstraint =
            info.basicConstraints.hasPathLen ? info.basicConstraints.pathLenConstraint : kNoPathLength;
        break;
      case kFlatNetscapeCertType: *netscapeCertType = info.netscapeCertType.certType; break;
      case kFlatSetCertType: *setCertType = info.setCertType.certType; break;
      case kFlatSetHashedRootKey:
        std::memcpy(rootKeyHash, info.setHashedRootKey.rootKeyHash, info.setHashedRootKey.rootKeyHashLength);
        *rootKeyHashLength = info.setHashedRootKey.rootKeyHashLength;
        break;
      default: break;
    }
  }
  std::memcpy(privateExtensions, &info.privateExtensions, sizeof info.privateExtensions);
  return kOk;
}

u32 Cert_Create(u8 version, const u8* serialNumber, u16 serialNumberLength, u16 signatureUid,
                const u8* signatureParameters, u16 signatureParametersLength,
                KFO_NAME_PARAMETERS(const char*, issuer), const char* notBefore, const char* notAfter,
                KFO_NAME_PARAMETERS(const char*, subject), const u8* publicKey, u32 publicKeyLength,
                const void*, const void*, const void*, const void*, u32 extensionMask, u32 criticalMask,
                KFO_NAME_PARAMETERS(const char*, authorityIssuer), const u8* authoritySerial,
                u32 authoritySerialLength, const u8* policy1, i32 policy1Length, const char* qualifier1,
                const u8* policy2, i32 policy2Length, const char* qualifier2, const u8* policy3,
                i32 policy3Length, const char* qualifier3, const u8* policy4, i32 policy4Length,
                const char* qualifier4, const char* periodNotBefore, const char* periodNotAfter, u8 cA,
                i32 pathLenConstraint, u32 keyUsage, u32 netscapeCertType, u32 setCertType,
                const u8* rootKeyHash, u32 rootKeyHashLength, const void*, const void*,
                const u8* privateExtensions, const char* keyName, const char* keyExtra, u8* der,
                u32* derLength) {
  HeapRecord<USER_X509_TBS_CERT> work;
  if (!work.record) return fail(kFlatFuncNo, 1, "Cert_Create: malloc");
  USER_X509_TBS_CERT& tbs = *work.record;
  CERT_EXTN_INFO& info = tbs.extensions;
  Outcome steps;

  tbs.version = version;
  tbs.versionPresent = 1;
  steps.require(put_bytes(tbs.serialNumber.bytes, &tbs.serialNumber.length, serialNumber, serialNumberLength),
                "Cert_Create: serial number longer than 128 bytes");
  tbs.signature.Uid = signatureUid;
  steps.require(put_bytes(tbs.signature.parameters, &tbs.signature.parametersLength, signatureParameters,
                          signatureParametersLength),
                "Cert_Create: parameters longer than 1,024 bytes");
  steps.require(
      put_name(&tbs.issuer, KFO_NAME_ARRAY(issuer)) && put_name(&tbs.subject, KFO_NAME_ARRAY(subject)),
      "Cert_Create: name text longer than 255 bytes");
  steps.require(put_text(tbs.notBefore, notBefore) && put_text(tbs.notAfter, notAfter),
                "Cert_Create: time text longer than 63 bytes");
  steps.require(
      put_bytes(tbs.subjectPublicKey.key, &tbs.subjectPublicKey.keyLength, publicKey, publicKeyLength),
      "Cert_Create: public key longer than 1,024 bytes");
  tbs.subjectPublicKey.algorithm.Uid = kUidRsaEncryption;
  std::memcpy(tbs.subjectPublicKey.algorithm.parameters, kNullParameters, sizeof kNullParameters);
  tbs.subjectPublicKey.algorithm.parametersLength = sizeof kNullParameters;

  for (const FlatRow& row : kFlatExtensions) {
    if (!(extensionMask & row.bit)) continue;
    tbs.extensionsPresent = 1;
    info.present[row.slot] = 1;
    row.set_critical(info, (criticalMask & row.bit) != 0);
  }
  if (extensionMask & kFlatAuthorityKeyIdentifier) {
    USER_XEXT_AuthorityKeyIdentifier& aki = info.authorityKeyIdentifier;
    aki.hasIssuerAndSerial = 1;
    aki.authorityCertIssuer.count = 1;
    aki.authorityCertIssuer.entries[0].flags[kDirectoryNameFlag] = 1;
    steps.require(
        put_name(&aki.authorityCertIssuer.entries[0].directoryName, KFO_NAME_ARRAY(authorityIssuer)),
        "Cert_Create: name text longer than 255 bytes");
    steps.require(put_bytes(aki.authorityCertSerialNumber.bytes, &aki.authorityCertSerialNumber.length,
                            authoritySerial, authoritySerialLength),
                  "Cert_Create: serial number longer than 128 bytes");
  }
  info.keyUsage.keyUsage = keyUsage;
  if (extensionMask & kFlatPrivateKeyUsagePeriod) {
    USER_XEXT_PrivateKeyUsagePeriod& period = info.privateKeyUsagePeriod;
    period.hasNotBefore = periodNotBefore && *periodNotBefore;
    period.hasNotAfter = periodNotAfter && *periodNotAfter;
    steps.require(put_text(period.notBefore, periodNotBefore) && put_text(period.notAfter, periodNotAfter),
                  "Cert_Create: time text longer than 63 bytes");
  }
  if (extensionMask & kFlatCertificatePolicies) {
    // Group k goes to policy k while the count counts only the groups given: callers give them without gaps.
    const Policy groups[kFlatPolicies] = {{policy1, policy1Length, qualifier1},
                                          {policy2, policy2Length, qualifier2},
                                          {policy3, policy3Length, qualifier3},
                                          {policy4, policy4Length, qualifier4}};
    USER_XEXT_CertificatePolicies& policies = info.certificatePolicies;
    for (u32 k = 0; k < kFlatPolicies; ++k) {
      if (groups[k].length <= 0) continue;
      ++policies.count;
      steps.require(put_bytes(policies.policyIdentifier[k], &policies.policyIdentifierLength[k], groups[k].id,
                              static_cast<u32>(groups[k].length)) &&
                        put_text(policies.qualifier[k], groups[k].qualifier),
                    "Cert_Create: policy longer than its field");
    }
  }
  info.basicConstraints.cA = cA;
  info.basicConstraints.hasPathLen = pathLenConstraint >= 0;
  info.basicConstraints.pathLenConstraint = pathLenConstraint >= 0 ? static_cast<u32>(pathLenConstraint) : 0;
  info.netscapeCertType.certType = netscapeCertType;
  info.setCertType.certType = setCertType;
  if (extensionMask & kFlatSetHashedRootKey) {
    steps.require(put_bytes(info.setHashedRootKey.rootKeyHash, &info.setHashedRootKey.rootKeyHashLength,
                            rootKeyHash, rootKeyHashLength),
                  "Cert_Create: digest longer than 64 bytes");
  }
  std::memcpy(&info.privateExtensions, privateExtensions, sizeof info.privateExtensions);
  if (info.privateExtensions.count != 0) {
    info.present[kPrivateExtensionsSlot] = 1;
    tbs.extensionsPresent = 1;
  }
  if (!steps) return steps.report(kFlatFuncNo);

  SIGN_KEY_SPEC key{};
  if (!put_text(key.keyName, keyName) || !put_text(key.keyExtra, keyExtra))
    return fail(kFlatFuncNo, 2, "Cert_Create: key name longer than 127 bytes");
  return c2d_USER_X509_CERT(&tbs, &tbs.signature, &key, der, derLength);
}

u32 Cert_Get_Item(const u8* der, u32 length, u32 item, char* out, u32* outLength) {
  constexpr u32 kIssuerItems = 4, kSubjectItems = 13, kValidityItems = 11, kPublicKeyItem = 20;
  constexpr u32 kItemSlots[] = {0, 1, 2, 3, 4, 5, 10};  // C, O, OU, ST, CN, L, e-mail.
  HeapRecord<CERT_FIELDS> work;
  if (!work.record) return fail(kFlatFuncNo, 1, "Cert_Get_Item: malloc");
  if (Cert_Read(der, length, work.record) != kOk) return kFailed;
  const USER_X509_TBS_CERT& tbs = work.record->tbs;
  const auto text = [&](const char* value) {
    std::strcpy(out, value);
    *outLength = static_cast<u32>(std::strlen(value));
    return kOk;
  };
  switch (item) {
    case 1: return text(tbs.version == 0 ? "0" : tbs.version == 1 ? "1" : "2");
    case 2: {
      if (Bin_To_DecStr(tbs.serialNumber.bytes, tbs.serialNumber.length, out) != 0) return kNoSuchItem;
      *outLength = static_cast<u32>(std::strlen(out));
      return kOk;
    }
    case 3: {
      constexpr const char* kNames[] = {"md2WithRSAEncryption", "md5WithRSAEncryption",
                                        "sha1WithRSAEncryption"};
      const u16 uid = tbs.signature.Uid;
      return uid >= kUidMd2WithRsa && uid <= kUidSha1WithRsaOiw ? text(kNames[uid - 1]) : kOk;
    }
    case 11: return text(tbs.notBefore);
    case 12: return text(tbs.notAfter);
    case kPublicKeyItem:
      std::memcpy(out, tbs.subjectPublicKey.key, tbs.subjectPublicKey.keyLength);
      *outLength = tbs.subjectPublicKey.keyLength;
      return kOk;
    case 21:
      // Meant for a value that no field of the certificate delivers.
      out[0] = '\0';
      *outLength = 0;
      return kOk;
    default: break;
  }
  if (item >= kIssuerItems && item < kValidityItems)
    return text(tbs.issuer.slot[kItemSlots[item - kIssuerItems]]);
  if (item >= kSubjectItems && item < kPublicKeyItem)
    return text(tbs.subject.slot[kItemSlots[item - kSubjectItems]]);
  return kNoSuchItem;
}

u32 Crypt_Gen_Key_Identifier(const u8* publicKey, u32 publicKeyLength, u8* out, u32* outLength) {
  USER_X509_PUBLIC_KEY user{};
  if (!put_bytes(user.key, &user.keyLength, publicKey, publicKeyLength))
    return fail(kFlatFuncNo, 1, "Crypt_Gen_Key_Identifier: key longer than 1,024 bytes");
  user.algorithm.Uid = kUidRsaEncryption;
  std::memcpy(user.algorithm.parameters, kNullParameters, sizeof kNullParameters);
  user.algorithm.parametersLength = sizeof kNullParameters;
  Owned<X509_PUBLIC_KEY> key;
  Owned<DATA_BUFFER> info;
  if (u2l_subjectPublicKeyInfo(&user, key.out()) != kOk ||
      Der_Encode_X509_Public_Key(&*key, info.out()) != kOk)
    return kFailed;
  constexpr DIGEST_ALG kSha1 = 3;
  return Crypt_Digest(kSha1, info->data, info->length, out, outLength);
}

u32 Cert_Encode_Set(const u8* cert1, u32 length1, const u8* cert2, u32 length2, u8* out, u32* outLength) {
  HeapRecord<USER_X509_CERT_SET> work;
  if (!work.record) return fail(kFlatFuncNo, 1, "Cert_Encode_Set: malloc");
  USER_X509_CERT_SET& set = *work.record;
  if (length1 > kCertSetSlotRoom || length2 > kCertSetSlotRoom)
    return fail(kFlatFuncNo, 2, "Cert_Encode_Set: certificate longer than 2,048 bytes");
  if (length1) std::memcpy(set.cert[0], cert1, length1);
  if (length2) std::memcpy(set.cert[1], cert2, length2);
  set.length[0] = length1;
  set.length[1] = length2;
  return Der_Encode_X509_Cert_Set(&set, out, outLength);
}

u32 P7_Encode_Cert(const u8* certSet, u32 length, u8* out, u32* outLength) {
  return Der_Encode_PKCS7_Certs(certSet, length, out, outLength) == kOk ? kOk : kFailed;
}

}  // namespace kfo
