#include "tsapi/request_decoder.h"

#include <algorithm>

#include "tsapi/kfo/asn1/der.h"
#include "tsapi/kfo/asn1/owned.h"
#include "tsapi/split.h"

namespace tsapi {
namespace {

using kfo::Owned;

struct IdentifierClass {
  Bytes octets;
  i32 klass;
};

// The service expects these seven octets although they are no complete identifier (see the request encoder).
constexpr u8 kRequestType[] = {0x2A, 0x81, 0x1C, 0x01, 0xC5, 0x38, 0xA2};
constexpr u8 kAuthenticode[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x03, 0x02, 0x01};
constexpr u8 kMd5[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x05};
constexpr u8 kSignedData[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
constexpr u8 kData[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};

constexpr IdentifierClass kClasses[] = {
    {kRequestType, kClassRequestType},
    {kAuthenticode, kClassAuthenticodeOrMd5},
    {kMd5, kClassAuthenticodeOrMd5},
    {kSignedData, kClassSignedData},
};

// A request text of 32 characters, with a 00 in front and its header.
constexpr u32 kMaxIdElement = 34;

bool decode_identifier(const DATA_BUFFER* element, ASN1_OBJECT_ID* id) {
  return element && kfo::ASN1_Decode_Object(element->length, element->data, id) == kfo::kOk;
}

}  // namespace

i32 TS_Parse_Req(char* text, u32* alg, u8* digest, i32* digestLen, u8* content, i32* contentLen,
                 const u8* der, i32 derLen) {
  if (!text || !alg || !digestLen || !content || !contentLen || !der) return -2;
  if (derLen < 1 || *digestLen < kMinDigestRoom || *contentLen < kMinContentRoom) return -3;

  Split request;
  Owned<ASN1_OBJECT_ID> type;
  if (!request.of({der, static_cast<size_t>(derLen)}) || !decode_identifier(request.at(1), type.out()))
    return -1;
  const i32 klass = TS_Classify_OID(&*type);
  if (klass == kClassAuthenticodeOrMd5) {
    if (!request.at(2)) return -1;
    switch (Der_Decode_TS_Content_Info(request.at(2), content, contentLen)) {
      case 0: return kAuthenticodeRequest;
      case -2: return -3;
      default: return -1;
    }
  }
  if (klass != kClassRequestType || !request.at(2) || !request.at(3)) return -1;
  switch (Der_Decode_TS_Content_Info(request.at(2), content, contentLen)) {
    case 0: break;
    case -2: return -3;
    default: return -1;
  }
  switch (Der_Decode_TS_Req_Attrs(request.at(3), text, alg, digest, digestLen)) {
    case 0: return 0;
    case -3: return -4;
    default: return -1;
  }
}

i32 TS_Classify_OID(const ASN1_OBJECT_ID* id) {
  const Bytes octets = kfo::view(id->value);
  for (const IdentifierClass& row : kClasses) {
    if (std::ranges::equal(row.octets, octets)) return row.klass;
  }
  return kNoClass;
}

i32 Der_Decode_TS_Content_Info(DATA_BUFFER* der, u8* out, i32* outLen) {
  Split info;
  Owned<ASN1_OBJECT_ID> type;
  if (!info.of(der) || !decode_identifier(info.at(1), type.out())) return -1;
  // Only a type of id-data's length is compared with it.
  if (type->value.length == sizeof kData && !std::ranges::equal(kfo::view(type->value), Bytes(kData)))
    return -1;
  if (!info.at(2)) return 1;
  const i32 status = Der_Decode_TS_Explicit_Octets(info.at(2), out, outLen);
  return status == 0 || status == -2 ? status : -1;
}

i32 Der_Decode_TS_Explicit_Octets(DATA_BUFFER* der, u8* out, i32* outLen) {
  if (der->length == 0) return -1;
  der->data[0] = kSequenceTag;
  Split wrapper;
  if (!wrapper.of(der)) return -1;
  return take_octets(wrapper.at(1), out, outLen);
}

i32 Der_Decode_TS_AlgId(DATA_BUFFER* der, ASN1_OBJECT_ID* out) {
  Split algorithm;
  return algorithm.of(der) && decode_identifier(algorithm.at(1), out) ? 0 : -1;
}

i32 Der_Decode_TS_Req_Attrs(DATA_BUFFER* der, char* text, u32* alg, u8* digest, i32* digestLen) {
  if (der->length == 0) return -1;
  der->data[0] = kSequenceTag;
  Split attributes;
  if (!attributes.of(der)) return -1;

  const DATA_BUFFER* id = attributes.at(1);
  Owned<DATA_BUFFER> idText;
  if (!id || id->length > kMaxIdElement ||
      kfo::ASN1_Decode_Integer(id->length, id->data, idText.out()) != kfo::kOk ||
      idText->length >= kRequestTextRoom) {
    return -1;
  }
  *std::copy_n(idText->data, idText->length, text) = '\0';

  if (!attributes.at(2)) return 1;
  Owned<ASN1_OBJECT_ID> algorithm;
  if (Der_Decode_TS_AlgId(attributes.at(2), algorithm.out()) != 0) return -1;
  const i32 klass = TS_Classify_OID(&*algorithm);
  if (klass < 1) return -3;
  *alg = static_cast<u32>(klass);

  // The digest must be shorter than the room given.
  i32 room = *digestLen - 1;
  if (take_octets(attributes.at(3), digest, &room) != 0) return -1;
  *digestLen = room;
  return 0;
}

}  // namespace tsapi
