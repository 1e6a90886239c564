#include "tsapi/kfo/x509/fields.h"

#include <cstring>

#include "tsapi/kfo/asn1/bmp_string.h"
#include "tsapi/kfo/asn1/elements.h"

namespace kfo {
namespace {

constexpr u8 kIssuerUniqueIdTag = 0x81;
constexpr u8 kSubjectUniqueIdTag = 0x82;
constexpr u8 kExtensionsTag = 0xA3;
constexpr u8 kVersionTag = 0xA0;

// Every AlgorithmIdentifier of the profile carries its parameters.
constexpr char kMissing[] = "";

u32 encode_name_value(const X500_NAME* node, DATA_BUFFER* der) {
  const bool ia5 = node->type.oidValue == kOidEmailAddress;
  return (ia5 ? ASN1_Encode_IA5String : ASN1_Encode_BMPString)(node->value.length, node->value.data, der);
}

// SET { SEQUENCE { type, value } }
u32 encode_relative_name(const X500_NAME* node, DATA_BUFFER* der) {
  Owned<DATA_BUFFER> attribute;
  if (!SequenceBuilder()
           .add(KFO_NAMED(ASN1_Encode_Object_P), &node->type)
           .add(KFO_NAMED(encode_name_value), node)
           .encode(attribute.out()))
    return kFailed;
  return SetBuilder().add_encoded(view(*attribute)).encode(der).status();
}

using StringDecoder = u32 (*)(u32, const u8*, DATA_BUFFER*);

// A name value's decoder by its tag, or null for a type that names may not have.
StringDecoder string_decoder(u8 identifier, const char** name) {
  switch (identifier) {
    case tag::kPrintableString: return *name = "ASN1_Decode_PrintableString", ASN1_Decode_PrintableString;
    case tag::kT61String: return *name = "ASN1_Decode_T61String", ASN1_Decode_T61String;
    case tag::kIa5String: return *name = "ASN1_Decode_IA5String", ASN1_Decode_IA5String;
    case tag::kBmpString: return *name = "ASN1_Decode_BMPString", ASN1_Decode_BMPString;
    default: return nullptr;
  }
}

// One RDN: SET { SEQUENCE { type, value } ... }, of which the first attribute is read.
void decode_relative_name(Outcome& steps, const DATA_BUFFER& rdn, X500_NAME* node) {
  SetReader members(view(rdn));
  Owned<DATA_BUFFER> attribute;
  members.next_encoded(attribute.out());
  if (!steps.join(members.outcome())) return;
  SequenceReader parts(view(*attribute));
  parts.next(KFO_NAMED(ASN1_Decode_Object), &node->type);
  parts.outcome().run(KFO_NAMED(ASN1_Find_Oid_Value), &node->type);
  Owned<DATA_BUFFER> value;
  parts.next_encoded(value.out());
  if (!steps.join(parts.outcome())) return;
  const char* name = "";
  const StringDecoder decoder = string_decoder(value->data[0], &name);
  if (!steps.require(decoder != nullptr, "type error")) return;
  steps.require(decoder(value->length, value->data, &node->value) == kOk, name);
}

// A time element's text into its field: the type by the tag, and no more text than the field holds.
bool read_time(const DATA_BUFFER& element, X509_TIME* time) {
  const u8 identifier = element.data[0];
  if (identifier != tag::kUtcTime && identifier != tag::kGeneralizedTime) return false;
  Owned<DATA_BUFFER> text;
  const auto decoder = identifier == tag::kUtcTime ? ASN1_Decode_UTCTime : ASN1_Decode_GeneralizedTime;
  if (decoder(element.length, element.data, text.out()) != kOk || text->length >= kTimeTextRoom) return false;
  time->type = identifier == tag::kUtcTime ? kUtcTime : kGeneralizedTime;
  if (text->length) std::memcpy(time->text, text->data, text->length);
  time->text[text->length] = '\0';
  return true;
}

// The name of the primitive that writes the time, for the failure line.
const char* time_encoder_name(const X509_TIME& time) {
  return time.type == kUtcTime ? "ASN1_Encode_UTCTime" : "ASN1_Encode_GeneralizedTime";
}

u32 write_time(const X509_TIME* time, DATA_BUFFER* der) {
  const auto encoder = time->type == kUtcTime ? ASN1_Encode_UTCTime : ASN1_Encode_GeneralizedTime;
  return encoder(static_cast<u32>(strnlen(time->text, kTimeTextRoom)),
                 reinterpret_cast<const u8*>(time->text), der);
}

u32 encode_unique_id(u32 func_no, u8 identifier, const BIT_DATA_BUFFER* id, DATA_BUFFER* der) {
  Clear_Error_Messages();
  if (ASN1_Encode_Bit_String_P(id, der) != kOk) return fail(func_no, 1, "ASN1_Encode_Bit_String");
  der->data[0] = identifier;
  return kOk;
}

u32 decode_unique_id(u32 func_no, u32 length, u8* der, BIT_DATA_BUFFER* id) {
  Clear_Error_Messages();
  if (length < 2) return fail(func_no, 1, "ASN1_Decode_Bit_String");
  der[0] = tag::kBitString;
  return ASN1_Decode_Bit_String(length, der, id) == kOk ? kOk : fail(func_no, 2, "ASN1_Decode_Bit_String");
}

}  // namespace

u32 Der_Encode_Version(u32 length, const u8* version, DATA_BUFFER* der) {
  Clear_Error_Messages();
  Owned<DATA_BUFFER> integer;
  if (ASN1_Encode_Integer(length, version, integer.out()) != kOk) return fail(201, 1, "ASN1_Encode_Integer");
  if (ASN1_Encode_Explicit_Tag_P(&*integer, 0, der) != kOk) return fail(201, 2, "ASN1_Encode_Explicit_Tag");
  return kOk;
}

u32 Der_Decode_Version(u32 length, const u8* der, DATA_BUFFER* version) {
  Clear_Error_Messages();
  Owned<DATA_BUFFER> inner;
  u8 number = 0xFF;
  if (ASN1_Decode_Explicit_Tag(length, der, inner.out(), &number) != kOk || number != 0)
    return fail(202, 1, "ASN1_Decode_Explicit_Tag");
  if (ASN1_Decode_Integer_P(&*inner, version) != kOk) return fail(202, 2, "ASN1_Decode_Integer");
  return kOk;
}

u32 Der_Encode_serialNumber(u32 length, const u8* magnitude, DATA_BUFFER* der) {
  Clear_Error_Messages();
  return ASN1_Encode_Integer(length, magnitude, der) == kOk ? kOk : fail(203, 1, "ASN1_Encode_Integer");
}

u32 Der_Decode_serialNumber(u32 length, const u8* der, DATA_BUFFER* magnitude) {
  Clear_Error_Messages();
  return ASN1_Decode_Integer(length, der, magnitude) == kOk ? kOk : fail(204, 1, "ASN1_Decode_Integer");
}

// SEQUENCE { algorithm OBJECT IDENTIFIER, parameters ANY OPTIONAL }
u32 Der_Encode_X509_Alg_Id(const X509_ALG_ID* id, DATA_BUFFER* der) {
  Clear_Error_Messages();
  SequenceBuilder fields;
  fields.add(KFO_NAMED(ASN1_Encode_Object_P), &id->algorithm);
  if (id->parameters.length != 0) fields.add_encoded(view(id->parameters));
  return fields.encode(der).report(205);
}

u32 Der_Decode_X509_Alg_Id(u32 length, const u8* der, X509_ALG_ID* id) {
  Clear_Error_Messages();
  Owned<X509_ALG_ID> decoded;
  SequenceReader fields({der, length}, kMissing);
  fields.next(KFO_NAMED(ASN1_Decode_Object), &decoded->algorithm);
  fields.outcome().run(KFO_NAMED(ASN1_Find_Oid_Value), &decoded->algorithm);
  fields.next_encoded(&decoded->parameters);
  if (!fields.outcome()) return fields.outcome().report(206);
  *id = decoded.release();
  return kOk;
}

// SEQUENCE OF SET { SEQUENCE { type, value } }
u32 Der_Encode_X500_Name(const X500_NAME* first, DATA_BUFFER* der) {
  Clear_Error_Messages();
  SequenceBuilder names;
  for (const X500_NAME* node = first; node; node = node->next)
    names.add(KFO_NAMED(encode_relative_name), node);
  return names.encode(der).report(207);
}

u32 Der_Decode_X500_Name(u32 length, const u8* der, X500_NAME** first) {
  Clear_Error_Messages();
  if (length < 2) return fail(208, 1, "der_x500_name length error, encode error");
  *first = nullptr;
  Owned<X500_NAME*> names;
  X500_NAME** tail = names.out();
  SequenceReader rdns({der, length});
  Outcome& steps = rdns.outcome();
  while (rdns.more()) {
    Owned<DATA_BUFFER> rdn;
    rdns.next_encoded(rdn.out());
    if (!steps.run(KFO_NAMED(new_X500_NAME), tail)) break;
    decode_relative_name(steps, *rdn, *tail);
    tail = &(*tail)->next;
  }
  if (!steps) return steps.report(208);
  *first = names.release();
  return kOk;
}

u32 Der_Encode_Validity(const X509_VALIDITY* validity, DATA_BUFFER* der) {
  Clear_Error_Messages();
  return SequenceBuilder()
      .add(Named{write_time, time_encoder_name(validity->notBefore)}, &validity->notBefore)
      .add(Named{write_time, time_encoder_name(validity->notAfter)}, &validity->notAfter)
      .encode(der)
      .report(209);
}

u32 Der_Decode_Validity(u32 length, const u8* der, X509_VALIDITY* validity) {
  Clear_Error_Messages();
  SequenceReader times({der, length}, kMissing);
  for (X509_TIME* time : {&validity->notBefore, &validity->notAfter}) {
    Owned<DATA_BUFFER> element;
    times.next_encoded(element.out());
    if (times.outcome()) times.outcome().require(read_time(*element, time), "");
  }
  return times.outcome().report(210);
}

// SEQUENCE { algorithm AlgorithmIdentifier, subjectPublicKey BIT STRING }
u32 Der_Encode_X509_Public_Key(const X509_PUBLIC_KEY* key, DATA_BUFFER* der) {
  Clear_Error_Messages();
  Owned<BIT_DATA_BUFFER> bits;
  if (copy_NoneBIT_To_BIT(bits.out(), key->subjectPublicKey.length, key->subjectPublicKey.data) != kOk)
    return fail(211, 1, "copy_NoneBIT_To_BIT");
  return SequenceBuilder()
      .add(KFO_NAMED(Der_Encode_X509_Alg_Id), &key->algorithm)
      .add(KFO_NAMED(ASN1_Encode_Bit_String_P), &*bits)
      .encode(der)
      .report(211);
}

u32 Der_Decode_X509_Public_Key(u32 length, const u8* der, X509_PUBLIC_KEY* key) {
  Clear_Error_Messages();
  Owned<X509_PUBLIC_KEY> decoded;
  Owned<BIT_DATA_BUFFER> bits;
  SequenceReader fields({der, length}, kMissing);
  fields.next(KFO_NAMED(Der_Decode_X509_Alg_Id), &decoded->algorithm)
      .next(KFO_NAMED(ASN1_Decode_Bit_String), bits.out());
  fields.outcome().run(KFO_NAMED(copy_BIT_To_NoneBIT), &decoded->subjectPublicKey, *bits);
  if (!fields.outcome()) return fields.outcome().report(212);
  *key = decoded.release();
  return kOk;
}

u32 Der_Encode_X509_issuerUniqueID(const BIT_DATA_BUFFER* id, DATA_BUFFER* der) {
  return encode_unique_id(215, kIssuerUniqueIdTag, id, der);
}

u32 Der_Decode_X509_issuerUniqueID(u32 length, u8* der, BIT_DATA_BUFFER* id) {
  return decode_unique_id(216, length, der, id);
}

u32 Der_Encode_X509_subjectUniqueID(const BIT_DATA_BUFFER* id, DATA_BUFFER* der) {
  return encode_unique_id(217, kSubjectUniqueIdTag, id, der);
}

u32 Der_Decode_X509_subjectUniqueID(u32 length, u8* der, BIT_DATA_BUFFER* id) {
  return decode_unique_id(218, length, der, id);
}

u32 Der_Encode_X509_Tbs_Cert(const X509_TBS_CERT* tbs, DATA_BUFFER* der) {
  Clear_Error_Messages();
  SequenceBuilder fields;
  if (tbs->versionPresent) fields.add(KFO_NAMED(Der_Encode_Version), 1u, &tbs->version);
  fields.add(KFO_NAMED(Der_Encode_serialNumber), tbs->serialNumber.length, tbs->serialNumber.data)
      .add(KFO_NAMED(Der_Encode_X509_Alg_Id), &tbs->signature)
      .add(KFO_NAMED(Der_Encode_X500_Name), tbs->issuer)
      .add(KFO_NAMED(Der_Encode_Validity), &tbs->validity)
      .add(KFO_NAMED(Der_Encode_X500_Name), tbs->subject)
      .add(KFO_NAMED(Der_Encode_X509_Public_Key), &tbs->subjectPublicKeyInfo);
  if (tbs->issuerUniqueIDPresent) fields.add(KFO_NAMED(Der_Encode_X509_issuerUniqueID), &tbs->issuerUniqueID);
  if (tbs->subjectUniqueIDPresent)
    fields.add(KFO_NAMED(Der_Encode_X509_subjectUniqueID), &tbs->subjectUniqueID);
  if (tbs->extensionsPresent) fields.add_encoded(view(tbs->extensions));
  return fields.encode(der).report(219);
}

u32 Scan_X509_Tbs_Cert(const ASN1_SEQUENCE* first, X509_TBS_CERT* tbs) {
  Clear_Error_Messages();
  tbs->versionPresent = tbs->issuerUniqueIDPresent = tbs->subjectUniqueIDPresent = tbs->extensionsPresent = 0;
  if (!first) return fail(220, 1, "p==NULL");
  for (const ASN1_SEQUENCE* node = first; node; node = node->next) {
    switch (node->item.data[0]) {
      case kVersionTag: tbs->versionPresent = 1; break;
      case kIssuerUniqueIdTag: tbs->issuerUniqueIDPresent = 1; break;
      case kSubjectUniqueIdTag: tbs->subjectUniqueIDPresent = 1; break;
      case kExtensionsTag: tbs->extensionsPresent = 1; break;
      default: break;
    }
  }
  return kOk;
}

u32 Der_Decode_X509_Tbs_Cert(u32 length, const u8* der, X509_TBS_CERT* tbs) {
  Clear_Error_Messages();
  Owned<X509_TBS_CERT> decoded;
  SequenceReader fields({der, length}, " ");
  Outcome& steps = fields.outcome();
  // The flags come from a look at all the elements before the walk.
  steps.run(KFO_NAMED(Scan_X509_Tbs_Cert), fields.remaining(), &*decoded);
  if (decoded->versionPresent) {
    Owned<DATA_BUFFER> version;
    fields.next(KFO_NAMED(Der_Decode_Version), version.out());
    if (steps) decoded->version = version->length > 0 ? version->data[0] : 0;
  }
  fields.next(KFO_NAMED(Der_Decode_serialNumber), &decoded->serialNumber)
      .next(KFO_NAMED(Der_Decode_X509_Alg_Id), &decoded->signature)
      .next(KFO_NAMED(Der_Decode_X500_Name), &decoded->issuer)
      .next(KFO_NAMED(Der_Decode_Validity), &decoded->validity)
      .next(KFO_NAMED(Der_Decode_X500_Name), &decoded->subject)
      .next(KFO_NAMED(Der_Decode_X509_Public_Key), &decoded->subjectPublicKeyInfo);
  struct UniqueId {
    u8 present;
    BIT_DATA_BUFFER* id;
    Named<u32 (*)(u32, u8*, BIT_DATA_BUFFER*)> decoder;
  };
  const UniqueId unique_ids[] = {
      {decoded->issuerUniqueIDPresent, &decoded->issuerUniqueID, KFO_NAMED(Der_Decode_X509_issuerUniqueID)},
      {decoded->subjectUniqueIDPresent, &decoded->subjectUniqueID,
       KFO_NAMED(Der_Decode_X509_subjectUniqueID)},
  };
  for (const UniqueId& unique : unique_ids) {
    if (!unique.present) continue;
    Owned<DATA_BUFFER> element;
    fields.next_encoded(element.out());
    steps.run(unique.decoder, element->length, element->data, unique.id);
  }
  if (decoded->extensionsPresent) fields.next_encoded(&decoded->extensions);
  if (!steps) return steps.report(221);
  *tbs = decoded.release();
  return kOk;
}

u32 Der_Encode_X509_TIME(const X509_TIME* time, DATA_BUFFER* der) {
  Clear_Error_Messages();
  return write_time(time, der) == kOk ? kOk : fail(224, 1, time_encoder_name(*time));
}

u32 Der_Decode_X509_TIME(const DATA_BUFFER* der, X509_TIME* time) {
  Clear_Error_Messages();
  if (der->length < 2 || !read_time(*der, time)) return fail(225, 1, "");
  return kOk;
}

}  // namespace kfo
