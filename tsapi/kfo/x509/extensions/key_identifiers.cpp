// GeneralNames of directoryNames, AuthorityKeyIdentifier and SubjectKeyIdentifier.
//
//   GeneralNames ::= SEQUENCE OF [4] IMPLICIT Name      (the library's form: A4 len RDNSequence-content)
//   AuthorityKeyIdentifier ::= SEQUENCE { keyIdentifier [0] IMPLICIT OCTET STRING OPTIONAL,
//                                         authorityCertIssuer [1] IMPLICIT GeneralNames OPTIONAL,
//                                         authorityCertSerialNumber [2] IMPLICIT INTEGER OPTIONAL }
//   SubjectKeyIdentifier ::= OCTET STRING

#include <cstring>

#include "tsapi/kfo/x509/conversions.h"
#include "tsapi/kfo/x509/extensions/extensions.h"
#include "tsapi/kfo/x509/extensions/frame.h"
#include "tsapi/kfo/x509/fields.h"

namespace kfo {
namespace {

using namespace extension;

constexpr u8 kDirectoryNameTag = 0xA4;
constexpr u8 kKeyIdentifierTag = 0x80;
constexpr u8 kIssuerTag = 0xA1;
constexpr u8 kSerialTag = 0x82;

u32 encode_directory_name(const USER_X500_NAME* name, DATA_BUFFER* der) {
  Owned<X500_NAME*> nodes;
  if (u2l_X500_NAME(name, nodes.out()) != kOk) return fail(801, 2, "u2l_X500_NAME");
  if (Der_Encode_X500_Name(*nodes, der) != kOk) return fail(801, 3, "Der_Encode_X500_Name");
  der->data[0] = kDirectoryNameTag;
  return kOk;
}

// An element under an implicit tag, decoded by the universal type's decoder.
template <typename Decoder, typename Output>
u32 decode_implicit(Decoder decoder, u8 universal, const DATA_BUFFER& element, Output* out) {
  Owned<DATA_BUFFER> copy;
  if (copy_DATA_BUFFER(copy.out(), element.length, element.data) != kOk) return kFailed;
  copy->data[0] = universal;
  return decoder(copy->length, copy->data, out);
}

// A copy of an element under another tag.
u32 retag(const DATA_BUFFER& element, u8 identifier, DATA_BUFFER* out) {
  if (copy_DATA_BUFFER(out, element.length, element.data) != kOk) return kFailed;
  out->data[0] = identifier;
  return kOk;
}

u32 encode_retagged(u32 (*encoder)(u32, const u8*, DATA_BUFFER*), const DATA_BUFFER* value, u8 identifier,
                    DATA_BUFFER* der) {
  if (encoder(value->length, value->data, der) != kOk) return kFailed;
  der->data[0] = identifier;
  return kOk;
}

template <size_t kRoom>
bool fits(const DATA_BUFFER& bytes, const u8 (&)[kRoom]) {
  return bytes.length <= kRoom;
}

}  // namespace

u32 DER_Encode_GeneralNames(const USER_GeneralNames* names, DATA_BUFFER* der) {
  Clear_Error_Messages();
  if (names->count == 0) return fail(801, 1, "equal 0");
  if (names->count > kGeneralNamesRoom) return fail(801, 1, "more names than the record holds");
  SequenceBuilder entries;
  for (u32 i = 0; i < names->count; ++i) {
    if (names->entries[i].flags[kDirectoryNameFlag])
      entries.add(KFO_NAMED(encode_directory_name), &names->entries[i].directoryName);
  }
  return entries.encode(der).report(801);
}

u32 DER_Decode_GeneralNames(u32 length, const u8* der, USER_GeneralNames* names) {
  Clear_Error_Messages();
  std::memset(names, 0, sizeof *names);
  SequenceReader entries({der, length});
  Outcome& steps = entries.outcome();
  u32 count = 0;
  while (entries.more()) {
    if (!steps.require(entries.next_is(kDirectoryNameTag), "format error")) break;
    if (!steps.require(count < kGeneralNamesRoom, "more names than the record holds")) break;
    Owned<DATA_BUFFER> element;
    entries.next_encoded(element.out());
    USER_GeneralName& entry = names->entries[count++];
    entry.flags[kDirectoryNameFlag] = 1;
    Owned<X500_NAME*> nodes;
    if (!steps.require(decode_implicit(Der_Decode_X500_Name, tag::kSequence, *element, nodes.out()) == kOk,
                       "Der_Decode_X500_Name"))
      break;
    steps.run(KFO_NAMED(l2u_X500_NAME), *nodes, &entry.directoryName);
  }
  if (!steps) return steps.report(802);
  names->count = count;
  return kOk;
}

u32 ini_XEXT_AuthorityKeyIdentifier(XEXT_AuthorityKeyIdentifier* record) {
  *record = {};
  return kOk;
}

u32 free_XEXT_AuthorityKeyIdentifier(XEXT_AuthorityKeyIdentifier* record) {
  free_DATA_BUFFER(&record->keyIdentifier);
  free_DATA_BUFFER(&record->authorityCertIssuer);
  return free_DATA_BUFFER(&record->authorityCertSerialNumber);
}

u32 Encode_XEXT_AuthorityKeyIdentifier(u8 hasKeyIdentifier, u8 hasIssuerAndSerial,
                                       const DATA_BUFFER* keyIdentifier,
                                       const DATA_BUFFER* authorityCertIssuer,
                                       const DATA_BUFFER* authorityCertSerialNumber, u8 critical,
                                       X509_EXTN* node) {
  Clear_Error_Messages();
  if (!hasKeyIdentifier && !hasIssuerAndSerial) return fail(526, 1, "parameters error");
  return encode(526, kOidAuthorityKeyIdentifier, critical, node, [&](DATA_BUFFER* der) {
    SequenceBuilder fields;
    if (hasKeyIdentifier)
      fields.add(Named{encode_retagged, "ASN1_Encode_Octet_String"}, ASN1_Encode_Octet_String, keyIdentifier,
                 kKeyIdentifierTag);
    if (hasIssuerAndSerial) {
      fields.add(Named{retag, "copy_DATA_BUFFER"}, *authorityCertIssuer, kIssuerTag)
          .add(Named{encode_retagged, "ASN1_Encode_Integer"}, ASN1_Encode_Integer, authorityCertSerialNumber,
               kSerialTag);
    }
    return fields.encode(der);
  });
}

u32 Decode_XEXT_AuthorityKeyIdentifier(const X509_EXTN* node, XEXT_AuthorityKeyIdentifier* out) {
  ini_XEXT_AuthorityKeyIdentifier(out);
  return decode(528, node, out, [](Bytes der, XEXT_AuthorityKeyIdentifier* record) {
    SequenceReader fields(der);
    Outcome& steps = fields.outcome();
    if (steps && !steps.require(fields.more(), "parameters error")) return steps;
    for (const ASN1_SEQUENCE* element = fields.remaining(); element && steps; element = element->next) {
      switch (element->item.data[0]) {
        // A part given twice is read twice; the later one is kept, the earlier one released.
        case kKeyIdentifierTag:
          record->hasKeyIdentifier = 1;
          free_DATA_BUFFER(&record->keyIdentifier);
          steps.require(decode_implicit(ASN1_Decode_Octet_String, tag::kOctetString, element->item,
                                        &record->keyIdentifier) == kOk,
                        "ASN1_Decode_Octet_String");
          break;
        case kIssuerTag:
          record->hasIssuerAndSerial = 1;
          free_DATA_BUFFER(&record->authorityCertIssuer);
          steps.require(retag(element->item, tag::kSequence, &record->authorityCertIssuer) == kOk, "malloc");
          break;
        case kSerialTag:
          record->hasIssuerAndSerial = 1;
          free_DATA_BUFFER(&record->authorityCertSerialNumber);
          steps.require(decode_implicit(ASN1_Decode_Integer, tag::kInteger, element->item,
                                        &record->authorityCertSerialNumber) == kOk,
                        "ASN1_Decode_Integer");
          break;
        default: steps.require(false, "encode error");
      }
    }
    return steps;
  });
}

u32 u2l_XEXT_AuthorityKeyIdentifier(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_AuthorityKeyIdentifier* user) {
  Clear_Error_Messages();
  Owned<XEXT_AuthorityKeyIdentifier> record;
  if (user->keyIdentifierLength > kKeyIdentifierRoom) return fail(527, 1, "key identifier too long");
  if (user->hasKeyIdentifier &&
      copy_DATA_BUFFER(&record->keyIdentifier, user->keyIdentifierLength, user->keyIdentifier) != kOk)
    return fail(527, 1, "copy_DATA_BUFFER");
  if (user->hasIssuerAndSerial) {
    if (DER_Encode_GeneralNames(&user->authorityCertIssuer, &record->authorityCertIssuer) != kOk)
      return fail(527, 1, "DER_Encode_GeneralNames");
    if (u2l_serialNumber(&user->authorityCertSerialNumber, &record->authorityCertSerialNumber) != kOk)
      return fail(527, 1, "u2l_serialNumber");
  }
  return append(527, ctx,
                Named{[&](X509_EXTN* node) {
                        return Encode_XEXT_AuthorityKeyIdentifier(
                            user->hasKeyIdentifier != 0, user->hasIssuerAndSerial != 0,
                            &record->keyIdentifier, &record->authorityCertIssuer,
                            &record->authorityCertSerialNumber, user->critical, node);
                      },
                      "Encode_XEXT_AuthorityKeyIdentifier"});
}

u32 l2u_XEXT_AuthorityKeyIdentifier(CERT_EXTN_CONTEXT* ctx, USER_XEXT_AuthorityKeyIdentifier* user,
                                    u32* present) {
  return find(529, ctx, kUidAuthorityKeyIdentifier, present, [user](const X509_EXTN* node) {
    Owned<XEXT_AuthorityKeyIdentifier> record;
    Outcome steps;
    if (!steps.run(KFO_NAMED(Decode_XEXT_AuthorityKeyIdentifier), node, &*record)) return steps;
    user->hasKeyIdentifier = record->hasKeyIdentifier;
    user->hasIssuerAndSerial = record->hasIssuerAndSerial;
    user->critical = record->critical;
    if (record->hasKeyIdentifier &&
        steps.require(fits(record->keyIdentifier, user->keyIdentifier), "key identifier too long")) {
      if (record->keyIdentifier.length)
        std::memcpy(user->keyIdentifier, record->keyIdentifier.data, record->keyIdentifier.length);
      user->keyIdentifierLength = record->keyIdentifier.length;
    }
    if (record->hasIssuerAndSerial) {
      steps.run(KFO_NAMED(DER_Decode_GeneralNames), record->authorityCertIssuer.length,
                record->authorityCertIssuer.data, &user->authorityCertIssuer);
      steps.run(KFO_NAMED(l2u_serialNumber), &record->authorityCertSerialNumber,
                &user->authorityCertSerialNumber);
    }
    return steps;
  });
}

u32 ini_XEXT_SubjectKeyIdentifier(XEXT_SubjectKeyIdentifier* record) {
  *record = {};
  return kOk;
}

u32 free_XEXT_SubjectKeyIdentifier(XEXT_SubjectKeyIdentifier* record) {
  return free_DATA_BUFFER(&record->keyIdentifier);
}

u32 Encode_XEXT_SubjectKeyIdentifier(u32 length, const u8* keyIdentifier, u8 critical, X509_EXTN* node) {
  return encode(532, kOidSubjectKeyIdentifier, critical, node, [&](DATA_BUFFER* der) {
    Outcome steps;
    steps.run(KFO_NAMED(ASN1_Encode_Octet_String), length, keyIdentifier, der);
    return steps;
  });
}

u32 Decode_XEXT_SubjectKeyIdentifier(const X509_EXTN* node, XEXT_SubjectKeyIdentifier* out) {
  return decode(533, node, out, [](Bytes der, XEXT_SubjectKeyIdentifier* record) {
    Outcome steps;
    steps.run(KFO_NAMED(ASN1_Decode_Octet_String), size32(der), der.data(), &record->keyIdentifier);
    return steps;
  });
}

u32 u2l_XEXT_SubjectKeyIdentifier(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_SubjectKeyIdentifier* user) {
  Clear_Error_Messages();
  if (user->keyIdentifierLength > kKeyIdentifierRoom) return fail(534, 1, "key identifier too long");
  return append(534, ctx,
                Named{[user](X509_EXTN* node) {
                        return Encode_XEXT_SubjectKeyIdentifier(user->keyIdentifierLength,
                                                                user->keyIdentifier, user->critical, node);
                      },
                      "Encode_XEXT_SubjectKeyIdentifier"});
}

u32 l2u_XEXT_SubjectKeyIdentifier(CERT_EXTN_CONTEXT* ctx, USER_XEXT_SubjectKeyIdentifier* user,
                                  u32* present) {
  return find(535, ctx, kUidSubjectKeyIdentifier, present, [user](const X509_EXTN* node) {
    Owned<XEXT_SubjectKeyIdentifier> record;
    Outcome steps;
    if (steps.run(KFO_NAMED(Decode_XEXT_SubjectKeyIdentifier), node, &*record) &&
        steps.require(fits(record->keyIdentifier, user->keyIdentifier), "key identifier too long")) {
      if (record->keyIdentifier.length)
        if (record->keyIdentifier.length)
          std::memcpy(user->keyIdentifier, record->keyIdentifier.data, record->keyIdentifier.length);
      user->keyIdentifierLength = record->keyIdentifier.length;
      user->critical = record->critical;
    }
    return steps;
  });
}

}  // namespace kfo
