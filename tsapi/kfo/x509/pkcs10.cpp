#include "tsapi/kfo/x509/pkcs10.h"

#include <cstring>

#include "tsapi/kfo/asn1/blocks.h"
#include "tsapi/kfo/asn1/elements.h"
#include "tsapi/kfo/asn1/heap.h"
#include "tsapi/kfo/x509/conversions.h"
#include "tsapi/kfo/x509/fields.h"
#include "tsapi/kfo/x509/fixed_fields.h"
#include "tsapi/kfo/x509/signed_packet.h"

namespace kfo {
namespace {

constexpr u8 kEmptyAttributes[] = {0xA0, 0x00};
constexpr u8 kNullParameters[] = {0x05, 0x00};

}  // namespace

u32 ini_PKCS10_CERT_REQ_INFO(PKCS10_CERT_REQ_INFO* info) {
  info->version = 0;
  info->subject = nullptr;
  ini_X509_PUBLIC_KEY(&info->subjectPKInfo);
  info->attributes = {};
  return kOk;
}

u32 free_PKCS10_CERT_REQ_INFO(PKCS10_CERT_REQ_INFO* info) {
  if (free_X500_NAME(info->subject) != kOk) return fail(616, 1, "free_X500_NAME");
  info->subject = nullptr;
  if (free_X509_PUBLIC_KEY(&info->subjectPKInfo) != kOk) return fail(616, 2, "free_X509_PUBLIC_KEY");
  free_DATA_BUFFER(&info->attributes);
  return kOk;
}

u32 ini_USER_PKCS10_CERT_REQ_INFO(USER_PKCS10_CERT_REQ_INFO* user) {
  std::memset(user, 0, sizeof *user);
  return kOk;
}

u32 free_USER_PKCS10_CERT_REQ_INFO(USER_PKCS10_CERT_REQ_INFO*) { return kOk; }

u32 Der_Encode_PKCS10_Version(const DATA_BUFFER* content, DATA_BUFFER* out) {
  Clear_Error_Messages();
  return ASN1_Encode_Integer_P(content, out) == kOk ? kOk : fail(601, 1, "ASN1_Encode_Integer");
}

u32 Der_Decode_PKCS10_Version(u32 length, const u8* encoded, DATA_BUFFER* out) {
  Clear_Error_Messages();
  return ASN1_Decode_Integer(length, encoded, out) == kOk ? kOk : fail(602, 1, "ASN1_Decode_Integer");
}

// SEQUENCE { version, subject, subjectPKInfo, attributes }
u32 Der_Encode_PKCS10_CERT_REQ_INFO(const PKCS10_CERT_REQ_INFO* info, DATA_BUFFER* out) {
  const DATA_BUFFER version{1, const_cast<u8*>(&info->version)};
  return SequenceBuilder()
      .add(KFO_NAMED(Der_Encode_PKCS10_Version), &version)
      .add(KFO_NAMED(Der_Encode_X500_Name), info->subject)
      .add(KFO_NAMED(Der_Encode_X509_Public_Key), &info->subjectPKInfo)
      .add_encoded(view(info->attributes))
      .encode(out)
      .report(603);
}

u32 Der_Decode_PKCS10_CERT_REQ_INFO(u32 length, const u8* encoded, PKCS10_CERT_REQ_INFO* info) {
  Clear_Error_Messages();
  ini_PKCS10_CERT_REQ_INFO(info);
  Owned<ASN1_SEQUENCE*> elements;
  if (ASN1_Decode_Sequence(length, encoded, elements.out()) != kOk)
    return fail(604, 1, "ASN1_Decode_Sequence");
  const ASN1_SEQUENCE* node = *elements;
  if (!node) return fail(604, 1, "encode error");
  Owned<DATA_BUFFER> version;
  if (Der_Decode_PKCS10_Version(node->item.length, node->item.data, version.out()) != kOk)
    return fail(604, 2, "Der_Decode_PKCS10_Version");
  info->version = version->length > 0 ? version->data[0] : 0;
  node = node->next;
  if (!node) return fail(604, 3, " ");
  if (Der_Decode_X500_Name(node->item.length, node->item.data, &info->subject) != kOk)
    return fail(604, 3, "Der_Decode_X500_Name");
  node = node->next;
  if (!node) return free_PKCS10_CERT_REQ_INFO(info), fail(604, 4, " ");
  if (Der_Decode_X509_Public_Key(node->item.length, node->item.data, &info->subjectPKInfo) != kOk)
    return free_PKCS10_CERT_REQ_INFO(info), fail(604, 4, "Der_Decode_X509_Public_Key");
  node = node->next;
  if (node && copy_DATA_BUFFER(&info->attributes, node->item.length, node->item.data) != kOk)
    return free_PKCS10_CERT_REQ_INFO(info), fail(604, 5, "malloc");
  return kOk;
}

u32 u2l_pkcs10_version(u8 version, PKCS10_CERT_REQ_INFO* info) {
  if (version != 0) return fail(605, 1, "version error");
  info->version = version;
  return kOk;
}

u32 l2u_pkcs10_version(u8 version, u8* out) {
  if (version != 0) return fail(606, 1, "version error");
  *out = version;
  return kOk;
}

u32 u2l_attributes(DATA_BUFFER* out) {
  return copy_DATA_BUFFER(out, sizeof kEmptyAttributes, kEmptyAttributes) == kOk ? kOk
                                                                                 : fail(607, 1, "malloc");
}

u32 l2u_attributes() { return kOk; }

u32 u2l_USER_PKCS10_CERT_REQ_INFO(const USER_PKCS10_CERT_REQ_INFO* user, PKCS10_CERT_REQ_INFO* info) {
  ini_PKCS10_CERT_REQ_INFO(info);
  Outcome steps;
  steps.run(KFO_NAMED(u2l_pkcs10_version), user->version, info);
  steps.run(KFO_NAMED(u2l_X500_NAME), &user->subject, &info->subject);
  steps.run(KFO_NAMED(u2l_subjectPublicKeyInfo), &user->subjectPublicKeyInfo, &info->subjectPKInfo);
  steps.run(KFO_NAMED(u2l_attributes), &info->attributes);
  if (!steps) free_PKCS10_CERT_REQ_INFO(info);
  return steps.report(609);
}

u32 l2u_USER_PKCS10_CERT_REQ_INFO(const PKCS10_CERT_REQ_INFO* info, USER_PKCS10_CERT_REQ_INFO* user) {
  ini_USER_PKCS10_CERT_REQ_INFO(user);
  Outcome steps;
  steps.run(KFO_NAMED(l2u_pkcs10_version), info->version, &user->version);
  steps.run(KFO_NAMED(l2u_X500_NAME), info->subject, &user->subject);
  steps.run(KFO_NAMED(l2u_subjectPublickeyInfo), &info->subjectPKInfo, &user->subjectPublicKeyInfo);
  steps.run(KFO_NAMED(l2u_attributes));
  return steps.report(610);
}

u32 Check_USER_PKCS10_CERT_REQ_INFO() { return kOk; }

u32 c2d_USER_PKCS10_CERT_REQ_INFO(const USER_PKCS10_CERT_REQ_INFO* user, u8* out, u32* outLength) {
  Owned<PKCS10_CERT_REQ_INFO> info;
  Owned<DATA_BUFFER> der;
  Outcome steps;
  steps.require(Check_USER_PKCS10_CERT_REQ_INFO() == kOk, "content of USER_PKCS10_CERT_REQ_INFO error");
  steps.run(KFO_NAMED(u2l_USER_PKCS10_CERT_REQ_INFO), user, &*info);
  steps.run(KFO_NAMED(Der_Encode_PKCS10_CERT_REQ_INFO), &*info, der.out());
  if (steps) steps.require(der->length <= kRequestInfoWorkArea, "request too long");
  if (!steps) return steps.report(611);
  std::memcpy(out, der->data, der->length);
  *outLength = der->length;
  return kOk;
}

u32 d2c_USER_PKCS10_CERT_REQ(u32 length, const u8* encoded, USER_PKCS10_CERT_REQ_INFO* user) {
  Owned<PKCS10_CERT_REQ_INFO> info;
  Outcome steps;
  steps.run(KFO_NAMED(Der_Decode_PKCS10_CERT_REQ_INFO), length, encoded, &*info);
  steps.run(KFO_NAMED(l2u_USER_PKCS10_CERT_REQ_INFO), &*info, user);
  return steps.report(612);
}

u32 c2d_USER_PKCS10_REQUEST(const USER_PKCS10_CERT_REQ_INFO* user, const USER_X509_ALG_ID* signatureAlgorithm,
                            const SIGN_KEY_SPEC* key, u8* out, u32* outLength) {
  Owned<DATA_BUFFER> info, der;
  Outcome steps;
  info->data = static_cast<u8*>(kfo_allocate(kRequestInfoWorkArea));
  if (!steps.require(info->data != nullptr, "malloc")) return steps.report(613);
  steps.run(KFO_NAMED(c2d_USER_PKCS10_CERT_REQ_INFO), user, info->data, &info->length);
  if (!steps) return steps.report(613);
  // The signer's line names the step of its own that failed.
  if (sign_packet(613, view(*info), signatureAlgorithm, key->keyName, der.out()) != kOk) return kFailed;
  std::memcpy(out, der->data, der->length);
  *outLength = der->length;
  return kOk;
}

u32 d2c_USER_PKCS10_REQUEST(const u8* der, u32 length, USER_PKCS10_CERT_REQ_INFO* user,
                            USER_X509_ALG_ID* signatureAlgorithm, u8* signature, u32* signatureLength) {
  Owned<COMMON_SIGNED_PACKET> packet;
  Outcome steps;
  steps.run(KFO_NAMED(Der_Decode_COMMON_SIGNED_PACKET), length, der, &*packet);
  if (steps) steps.run(KFO_NAMED(d2c_USER_PKCS10_CERT_REQ), packet->tbs.length, packet->tbs.data, user);
  steps.run(KFO_NAMED(l2u_signature), &packet->algorithm, signatureAlgorithm);
  if (steps) steps.require(packet->signature.length <= kSignatureRoom, "signature too long");
  if (!steps) return steps.report(614);
  std::memcpy(signature, packet->signature.data, packet->signature.length);
  *signatureLength = packet->signature.length;
  return kOk;
}

u32 P10_Create(u8 version, KFO_NAME_PARAMETERS(const char*, subject), const u8* publicKey,
               u32 publicKeyLength, const char* keyName, const char* keyExtra, u8* out, u32* outLength) {
  const HeapRecord<USER_PKCS10_CERT_REQ_INFO> request;
  if (!request.record || publicKeyLength > kPublicKeyRoom) return kFailed;
  USER_PKCS10_CERT_REQ_INFO& user = *request.record;
  user.version = version;
  if (!Name_Fields_In(KFO_NAME_ARGUMENTS(subject), &user.subject)) return kFailed;
  std::memcpy(user.subjectPublicKeyInfo.key, publicKey, publicKeyLength);
  user.subjectPublicKeyInfo.keyLength = static_cast<u16>(publicKeyLength);
  user.subjectPublicKeyInfo.algorithm.Uid = kUidRsaEncryption;
  std::memcpy(user.subjectPublicKeyInfo.algorithm.parameters, kNullParameters, sizeof kNullParameters);
  user.subjectPublicKeyInfo.algorithm.parametersLength = sizeof kNullParameters;

  USER_X509_ALG_ID signatureAlgorithm{};
  signatureAlgorithm.Uid = kUidMd5WithRsa;
  std::memcpy(signatureAlgorithm.parameters, kNullParameters, sizeof kNullParameters);
  signatureAlgorithm.parametersLength = sizeof kNullParameters;

  SIGN_KEY_SPEC key{};
  if (!keyName || !put_text(key.keyName, keyName) || !put_text(key.keyExtra, keyExtra)) return kFailed;
  return c2d_USER_PKCS10_REQUEST(&user, &signatureAlgorithm, &key, out, outLength) == kOk ? kOk : kFailed;
}

u32 P10_Parse(const u8* der, u32 length, u32* version, KFO_NAME_PARAMETERS(char*, subject), u8* publicKey,
              u32* publicKeyLength) {
  const HeapRecord<USER_PKCS10_CERT_REQ_INFO> request;
  if (!request.record) return kFailed;
  USER_X509_ALG_ID signatureAlgorithm;
  u8 signature[kSignatureRoom];
  u32 signatureLength = 0;
  if (d2c_USER_PKCS10_REQUEST(der, length, request.record, &signatureAlgorithm, signature,
                              &signatureLength) != kOk)
    return kFailed;
  const USER_PKCS10_CERT_REQ_INFO& user = *request.record;
  *version = user.version;
  Name_Fields_Out(&user.subject, KFO_NAME_ARGUMENTS(subject));
  std::memcpy(publicKey, user.subjectPublicKeyInfo.key, user.subjectPublicKeyInfo.keyLength);
  *publicKeyLength = user.subjectPublicKeyInfo.keyLength;
  return kOk;
}

}  // namespace kfo
