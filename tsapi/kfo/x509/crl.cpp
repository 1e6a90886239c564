#include "tsapi/kfo/x509/crl.h"

#include <cstring>

#include "tsapi/kfo/asn1/blocks.h"
#include "tsapi/kfo/asn1/elements.h"
#include "tsapi/kfo/asn1/heap.h"
#include "tsapi/kfo/x509/conversions.h"
#include "tsapi/kfo/x509/fields.h"
#include "tsapi/kfo/x509/signed_packet.h"

namespace kfo {
namespace {

constexpr const char* kEncodeError = "encode error";

// An element list's node by position, from 1.
const DATA_BUFFER* element_at(const ASN1_SEQUENCE* node, u32 position) {
  while (node && --position > 0) node = node->next;
  return node ? &node->item : nullptr;
}

}  // namespace

// ---- The records

u32 ini_CRL_TBS_CERT_LIST(CRL_TBS_CERT_LIST* tbs) {
  *tbs = {};
  ini_X509_ALG_ID(&tbs->signature);
  return kOk;
}

u32 free_CRL_TBS_CERT_LIST(CRL_TBS_CERT_LIST* tbs) {
  u32 status = kOk;
  if (free_X509_ALG_ID(&tbs->signature) != kOk) status = fail(940, 1, "free_X509_ALG_ID");
  if (free_X500_NAME(tbs->issuer) != kOk) status = fail(940, 2, "free_X500_NAME");
  tbs->issuer = nullptr;
  free_DATA_BUFFER(&tbs->revokedCertificates);
  free_DATA_BUFFER(&tbs->crlExtensions);
  return status;
}

u32 ini_CRL_REVOKED_CERT(CRL_REVOKED_CERT* entry) {
  *entry = {};
  return kOk;
}

u32 free_CRL_REVOKED_CERT(CRL_REVOKED_CERT* entry) {
  free_DATA_BUFFER(&entry->serialNumber);
  free_DATA_BUFFER(&entry->crlEntryExtensions);
  return kOk;
}

u32 ini_XEXT_CRLReason(XEXT_CRLReason* reason) {
  *reason = {};
  return kOk;
}

u32 free_XEXT_CRLReason(XEXT_CRLReason* reason) { return free_BIT_DATA_BUFFER(&reason->reasons); }

u32 ini_XEXT_CRLNumber(XEXT_CRLNumber* number) {
  *number = {};
  return kOk;
}

u32 free_XEXT_CRLNumber(XEXT_CRLNumber* number) { return free_DATA_BUFFER(&number->number); }

u32 ini_USER_crlTbsCertList_INFO(USER_crlTbsCertList_INFO* user) {
  std::memset(user, 0, sizeof *user);
  return kOk;
}

u32 free_USER_crlTbsCertList_INFO(USER_crlTbsCertList_INFO*) { return kOk; }

u32 ini_USER_revokedCert_INFO(USER_revokedCert_INFO* node) {
  std::memset(node, 0, sizeof *node);
  return kOk;
}

u32 new_USER_revokedCert_INFO(USER_revokedCert_INFO** node) {
  auto* made = static_cast<USER_revokedCert_INFO*>(kfo_allocate(sizeof(USER_revokedCert_INFO)));
  if (!made) return fail(949, 1, "malloc");
  ini_USER_revokedCert_INFO(made);
  *node = made;
  return kOk;
}

u32 free_USER_revokedCert_INFO(USER_revokedCert_INFO* first) {
  while (first) kfo_release(std::exchange(first, first->next));
  return kOk;
}

// ---- DER of the lower records

u32 Der_Encode_CRL_Version(const DATA_BUFFER* content, DATA_BUFFER* out) {
  Clear_Error_Messages();
  return ASN1_Encode_Integer_P(content, out) == kOk ? kOk : fail(901, 1, "ASN1_Encode_Integer");
}

u32 Der_Decode_CRL_Version(const DATA_BUFFER* encoded, DATA_BUFFER* out) {
  Clear_Error_Messages();
  return ASN1_Decode_Integer_P(encoded, out) == kOk ? kOk : fail(902, 1, "ASN1_Decode_Integer");
}

// SEQUENCE { userCertificate INTEGER, revocationDate Time, crlEntryExtensions OPTIONAL }
u32 Der_Encode_CRL_REVOKED_CERT(const CRL_REVOKED_CERT* entry, DATA_BUFFER* out) {
  SequenceBuilder fields;
  fields.add(KFO_NAMED(Der_Encode_serialNumber), entry->serialNumber.length, entry->serialNumber.data)
      .add(KFO_NAMED(Der_Encode_X509_TIME), &entry->revocationDate);
  if (entry->extensionsPresent) fields.add_encoded(view(entry->crlEntryExtensions));
  return fields.encode(out).report(903);
}

u32 Der_Decode_CRL_REVOKED_CERT(const DATA_BUFFER* encoded, CRL_REVOKED_CERT* entry) {
  Clear_Error_Messages();
  ini_CRL_REVOKED_CERT(entry);
  Owned<ASN1_SEQUENCE*> elements;
  if (ASN1_Decode_Sequence_P(encoded, elements.out()) != kOk) return fail(904, 1, "ASN1_Decode_Sequence");
  const DATA_BUFFER* serial = element_at(*elements, 1);
  const DATA_BUFFER* date = element_at(*elements, 2);
  if (!serial) return fail(904, 2, kEncodeError);
  if (Der_Decode_serialNumber(serial->length, serial->data, &entry->serialNumber) != kOk)
    return fail(904, 3, "Der_Decode_serialNumber");
  if (!date) return free_CRL_REVOKED_CERT(entry), fail(904, 4, kEncodeError);
  if (Der_Decode_X509_TIME(date, &entry->revocationDate) != kOk)
    return free_CRL_REVOKED_CERT(entry), fail(904, 5, "Der_Decode_X509_TIME");
  if (const DATA_BUFFER* extensions = element_at(*elements, 3)) {
    if (copy_DATA_BUFFER(&entry->crlEntryExtensions, extensions->length, extensions->data) != kOk)
      return free_CRL_REVOKED_CERT(entry), fail(904, 6, "malloc");
    entry->extensionsPresent = 1;
  }
  return kOk;
}

u32 Der_Encode_CRL_TBS_CERT_LIST(const CRL_TBS_CERT_LIST* tbs, DATA_BUFFER* out) {
  const DATA_BUFFER version{1, const_cast<u8*>(&tbs->version)};
  SequenceBuilder fields;
  if (tbs->versionPresent) fields.add(KFO_NAMED(Der_Encode_CRL_Version), &version);
  fields.add(KFO_NAMED(Der_Encode_X509_Alg_Id), &tbs->signature)
      .add(KFO_NAMED(Der_Encode_X500_Name), tbs->issuer)
      .add(KFO_NAMED(Der_Encode_X509_TIME), &tbs->thisUpdate);
  if (tbs->nextUpdatePresent) fields.add(KFO_NAMED(Der_Encode_X509_TIME), &tbs->nextUpdate);
  if (tbs->revokedCertificatesPresent) fields.add_encoded(view(tbs->revokedCertificates));
  if (tbs->crlExtensionsPresent) fields.add_encoded(view(tbs->crlExtensions));
  return fields.encode(out).report(905);
}

u32 Scan_Options_CRL_TBS_CERT_LIST(const ASN1_SEQUENCE* elements, CRL_TBS_CERT_LIST* tbs) {
  tbs->versionPresent = tbs->nextUpdatePresent = tbs->revokedCertificatesPresent = tbs->crlExtensionsPresent =
      0;
  const auto tag_of = [](const ASN1_SEQUENCE* node) {
    return node->item.length ? node->item.data[0] : u8{0};
  };
  const auto is_time = [](u8 t) { return t == tag::kUtcTime || t == tag::kGeneralizedTime; };
  const ASN1_SEQUENCE* node = elements;
  if (!node) return fail(906, 2, kEncodeError);
  if (tag_of(node) == tag::kInteger) {
    tbs->versionPresent = 1;
    node = node->next;
  } else if (tag_of(node) != tag::kSequence) {
    return fail(906, 1, kEncodeError);
  }
  if (!node) return fail(906, 4, kEncodeError);
  if (tag_of(node) != tag::kSequence) return fail(906, 3, kEncodeError);
  node = node->next;
  if (!node) return fail(906, 6, kEncodeError);
  if (tag_of(node) != tag::kSequence) return fail(906, 5, kEncodeError);
  node = node->next;
  if (!node) return fail(906, 8, kEncodeError);
  if (!is_time(tag_of(node))) return fail(906, 7, kEncodeError);
  node = node->next;
  if (!node) return kOk;
  const u8 extensionsTag = tag::context(0);
  if (is_time(tag_of(node))) {
    tbs->nextUpdatePresent = 1;
  } else if (tag_of(node) == tag::kSequence) {
    tbs->revokedCertificatesPresent = 1;
  } else if (tag_of(node) == extensionsTag) {
    tbs->crlExtensionsPresent = 1;
  } else {
    return fail(906, 9, kEncodeError);
  }
  node = node->next;
  if (!node) return kOk;
  if (tag_of(node) == tag::kSequence) {
    tbs->revokedCertificatesPresent = 1;
  } else if (tag_of(node) == extensionsTag) {
    tbs->crlExtensionsPresent = 1;
  } else {
    return fail(906, 10, kEncodeError);
  }
  node = node->next;
  if (!node) return kOk;
  if (tag_of(node) != extensionsTag) return fail(906, 11, kEncodeError);
  tbs->crlExtensionsPresent = 1;
  return kOk;
}

u32 Der_Decode_CRL_TBS_CERT_LIST(const DATA_BUFFER* encoded, CRL_TBS_CERT_LIST* tbs) {
  Clear_Error_Messages();
  ini_CRL_TBS_CERT_LIST(tbs);
  Owned<ASN1_SEQUENCE*> elements;
  if (ASN1_Decode_Sequence_P(encoded, elements.out()) != kOk) return fail(907, 1, "ASN1_Decode_Sequence");
  if (Scan_Options_CRL_TBS_CERT_LIST(*elements, tbs) != kOk)
    return fail(907, 2, "Scan_Options_CRL_TBS_CERT_LIST");
  const ASN1_SEQUENCE* node = *elements;
  const auto take = [&node]() -> const DATA_BUFFER* {
    const DATA_BUFFER* item = node ? &node->item : nullptr;
    if (node) node = node->next;
    return item;
  };
  Outcome steps;
  const auto copy = [&](const DATA_BUFFER* item, DATA_BUFFER* to) {
    return steps.require(item != nullptr, kEncodeError) &&
           steps.run(KFO_NAMED(copy_DATA_BUFFER), to, item->length, item->data);
  };
  if (tbs->versionPresent) {
    const DATA_BUFFER* item = take();
    Owned<DATA_BUFFER> version;
    if (steps.run(KFO_NAMED(Der_Decode_CRL_Version), item, version.out()) &&
        steps.require(version->length >= 1, kEncodeError)) {
      tbs->version = version->data[0];
    }
  }
  if (const DATA_BUFFER* item = take(); steps.require(item != nullptr, kEncodeError))
    steps.run(KFO_NAMED(Der_Decode_X509_Alg_Id), item->length, item->data, &tbs->signature);
  if (const DATA_BUFFER* item = take(); steps.require(item != nullptr, kEncodeError))
    steps.run(KFO_NAMED(Der_Decode_X500_Name), item->length, item->data, &tbs->issuer);
  if (const DATA_BUFFER* item = take(); steps.require(item != nullptr, kEncodeError))
    steps.run(KFO_NAMED(Der_Decode_X509_TIME), item, &tbs->thisUpdate);
  if (tbs->nextUpdatePresent) {
    if (const DATA_BUFFER* item = take(); steps.require(item != nullptr, kEncodeError))
      steps.run(KFO_NAMED(Der_Decode_X509_TIME), item, &tbs->nextUpdate);
  }
  if (tbs->revokedCertificatesPresent) copy(take(), &tbs->revokedCertificates);
  if (tbs->crlExtensionsPresent) copy(take(), &tbs->crlExtensions);
  if (!steps) {
    const u32 status = steps.report(907);
    free_CRL_TBS_CERT_LIST(tbs);
    return status;
  }
  return kOk;
}

// ---- Versions, entries and the list

u32 u2l_crl_version(u8 version, CRL_TBS_CERT_LIST* tbs) {
  if (version > 1) return fail(924, 1, "version error");
  tbs->version = version;
  return kOk;
}

u32 l2u_crl_version(u8 version, u8* out) {
  if (version > 1) return fail(925, 1, "version error");
  *out = version;
  return kOk;
}

u32 u2l_REVOKED_CERT(const USER_revokedCert_INFO* user, CRL_REVOKED_CERT* entry) {
  ini_CRL_REVOKED_CERT(entry);
  entry->extensionsPresent = user->hasExtensions;
  Outcome steps;
  steps.run(KFO_NAMED(u2l_serialNumber), &user->serialNumber, &entry->serialNumber);
  steps.run(KFO_NAMED(u2l_X509_TIME), user->revocationDate, &entry->revocationDate);
  if (user->hasExtensions)
    steps.run(KFO_NAMED(u2l_CRL_ENTRY_EXTENSIONS), &user->extensions, &entry->crlEntryExtensions);
  if (!steps) free_CRL_REVOKED_CERT(entry);
  return steps.report(928);
}

u32 l2u_REVOKED_CERT(const CRL_REVOKED_CERT* entry, USER_revokedCert_INFO* user) {
  user->hasExtensions = static_cast<u8>(entry->extensionsPresent != 0);
  Outcome steps;
  steps.run(KFO_NAMED(l2u_serialNumber), &entry->serialNumber, &user->serialNumber);
  steps.run(KFO_NAMED(l2u_X509_TIME), &entry->revocationDate, +user->revocationDate);
  if (entry->extensionsPresent)
    steps.run(KFO_NAMED(l2u_CRL_ENTRY_EXTENSIONS), &entry->crlEntryExtensions, &user->extensions);
  return steps.report(929);
}

u32 u2l_REVOKED_CERT_LIST(const USER_revokedCert_INFO* first, DATA_BUFFER* out) {
  SequenceBuilder entries;
  for (const USER_revokedCert_INFO* node = first; node; node = node->next) {
    entries.add(KFO_NAMED(+[](const USER_revokedCert_INFO* user, DATA_BUFFER* der) {
                  Owned<CRL_REVOKED_CERT> entry;
                  if (u2l_REVOKED_CERT(user, &*entry) != kOk) return kFailed;
                  return Der_Encode_CRL_REVOKED_CERT(&*entry, der);
                }),
                node);
  }
  return entries.encode(out).report(930);
}

u32 l2u_REVOKED_CERT_LIST(const DATA_BUFFER* der, USER_revokedCert_INFO** first) {
  Owned<ASN1_SEQUENCE*> elements;
  if (ASN1_Decode_Sequence_P(der, elements.out()) != kOk) return fail(931, 1, "ASN1_Decode_Sequence");
  Owned<USER_revokedCert_INFO*> list;
  USER_revokedCert_INFO** tail = list.out();
  Outcome steps;
  for (const ASN1_SEQUENCE* element = *elements; element && steps; element = element->next) {
    Owned<CRL_REVOKED_CERT> entry;
    if (steps.run(KFO_NAMED(Der_Decode_CRL_REVOKED_CERT), &element->item, &*entry) &&
        steps.run(KFO_NAMED(new_USER_revokedCert_INFO), tail) &&
        steps.run(KFO_NAMED(l2u_REVOKED_CERT), &*entry, *tail)) {
      tail = &(*tail)->next;
    }
  }
  if (!steps) return steps.report(931);
  *first = list.release();
  return kOk;
}

u32 u2l_CRL_TBS_CERT_LIST(const USER_crlTbsCertList_INFO* user, CRL_TBS_CERT_LIST* tbs) {
  ini_CRL_TBS_CERT_LIST(tbs);
  tbs->versionPresent = user->versionPresent;
  tbs->nextUpdatePresent = user->nextUpdatePresent;
  tbs->revokedCertificatesPresent = user->revokedCertificatesPresent;
  tbs->crlExtensionsPresent = user->crlExtensionsPresent;
  Outcome steps;
  if (user->versionPresent) steps.run(KFO_NAMED(u2l_crl_version), user->version, tbs);
  steps.run(KFO_NAMED(u2l_signature), &user->signature, &tbs->signature);
  steps.run(KFO_NAMED(u2l_X500_NAME), &user->issuer, &tbs->issuer);
  steps.run(KFO_NAMED(u2l_X509_TIME), user->thisUpdate, &tbs->thisUpdate);
  if (user->nextUpdatePresent) steps.run(KFO_NAMED(u2l_X509_TIME), user->nextUpdate, &tbs->nextUpdate);
  if (user->revokedCertificatesPresent)
    steps.run(KFO_NAMED(u2l_REVOKED_CERT_LIST), user->revokedCertificates, &tbs->revokedCertificates);
  if (user->crlExtensionsPresent)
    steps.run(KFO_NAMED(u2l_CRL_EXTENSIONS), &user->crlExtensions, &tbs->crlExtensions);
  if (!steps) free_CRL_TBS_CERT_LIST(tbs);
  return steps.report(932);
}

u32 l2u_CRL_TBS_CERT_LIST(const CRL_TBS_CERT_LIST* tbs, USER_crlTbsCertList_INFO* user) {
  ini_USER_crlTbsCertList_INFO(user);
  user->versionPresent = tbs->versionPresent;
  user->nextUpdatePresent = tbs->nextUpdatePresent;
  user->revokedCertificatesPresent = tbs->revokedCertificatesPresent;
  user->crlExtensionsPresent = tbs->crlExtensionsPresent;
  Outcome steps;
  if (tbs->versionPresent) steps.run(KFO_NAMED(l2u_crl_version), tbs->version, &user->version);
  steps.run(KFO_NAMED(l2u_signature), &tbs->signature, &user->signature);
  steps.run(KFO_NAMED(l2u_X500_NAME), tbs->issuer, &user->issuer);
  steps.run(KFO_NAMED(l2u_X509_TIME), &tbs->thisUpdate, +user->thisUpdate);
  if (tbs->nextUpdatePresent) steps.run(KFO_NAMED(l2u_X509_TIME), &tbs->nextUpdate, +user->nextUpdate);
  if (tbs->revokedCertificatesPresent)
    steps.run(KFO_NAMED(l2u_REVOKED_CERT_LIST), &tbs->revokedCertificates, &user->revokedCertificates);
  if (tbs->crlExtensionsPresent)
    steps.run(KFO_NAMED(l2u_CRL_EXTENSIONS), &tbs->crlExtensions, &user->crlExtensions);
  if (!steps) {
    free_USER_revokedCert_INFO(user->revokedCertificates);
    user->revokedCertificates = nullptr;
  }
  return steps.report(933);
}

u32 c2d_USER_crlTbsCertList(const USER_crlTbsCertList_INFO* user, DATA_BUFFER* out) {
  Owned<CRL_TBS_CERT_LIST> tbs;
  Outcome steps;
  steps.run(KFO_NAMED(u2l_CRL_TBS_CERT_LIST), user, &*tbs);
  steps.run(KFO_NAMED(Der_Encode_CRL_TBS_CERT_LIST), &*tbs, out);
  return steps.report(934);
}

u32 d2c_USER_crlTbsCertList(const DATA_BUFFER* der, USER_crlTbsCertList_INFO* user) {
  Owned<CRL_TBS_CERT_LIST> tbs;
  Outcome steps;
  steps.run(KFO_NAMED(Der_Decode_CRL_TBS_CERT_LIST), der, &*tbs);
  steps.run(KFO_NAMED(l2u_CRL_TBS_CERT_LIST), &*tbs, user);
  return steps.report(935);
}

u32 c2d_USER_CRL(const USER_crlTbsCertList_INFO* user, const USER_X509_ALG_ID* signatureAlgorithm,
                 const SIGN_KEY_SPEC* key, u8* out, u32* outLength) {
  Owned<DATA_BUFFER> tbs, der;
  if (c2d_USER_crlTbsCertList(user, tbs.out()) != kOk) return fail(936, 1, "c2d_USER_crlTbsCertList");
  // The signer's line names the step of its own that failed.
  if (sign_packet(936, view(*tbs), signatureAlgorithm, key->keyName, der.out()) != kOk) return kFailed;
  std::memcpy(out, der->data, der->length);
  *outLength = der->length;
  return kOk;
}

u32 d2c_USER_CRL(const u8* der, u32 length, USER_crlTbsCertList_INFO* user,
                 USER_X509_ALG_ID* signatureAlgorithm, u8* signature, u32* signatureLength) {
  Owned<COMMON_SIGNED_PACKET> packet;
  Outcome steps;
  steps.run(KFO_NAMED(Der_Decode_COMMON_SIGNED_PACKET), length, der, &*packet);
  if (steps) steps.run(KFO_NAMED(d2c_USER_crlTbsCertList), &packet->tbs, user);
  if (steps && !steps.run(KFO_NAMED(l2u_signature), &packet->algorithm, signatureAlgorithm)) {
    free_USER_revokedCert_INFO(std::exchange(user->revokedCertificates, nullptr));
  }
  if (steps && !steps.require(packet->signature.length <= kSignatureRoom, "signature too long")) {
    free_USER_revokedCert_INFO(std::exchange(user->revokedCertificates, nullptr));
  }
  if (!steps) return steps.report(937);
  std::memcpy(signature, packet->signature.data, packet->signature.length);
  *signatureLength = packet->signature.length;
  return kOk;
}

}  // namespace kfo
