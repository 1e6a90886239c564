/*
 * Encodes a time-stamp request from the inside out. TS_Create_Req_Der wraps the caller's bytes in
 * a request record, has it encoded into a temporary buffer and copies the result out if it fits.
 * The element encoders share one shape, with the output buffer as last argument, so that a
 * SequenceBuilder can call them as steps for its parts. Der_Encode_TS_Req_Attrs stands apart: the
 * request path does not call it.
 */
#include "tsapi/request.h"

#include <algorithm>

#include "tsapi/element_encoding.h"
#include "tsapi/include/VelmoTimeStamp.h"

namespace tsapi {
namespace {

using kfo::SequenceBuilder;

// The service expects these seven content bytes although they are no complete identifier: the last one has
// its continuation bit set. Never encode them anew from a dotted form.
constexpr u8 kRequestTypeOid[] = {0x06, 0x07, 0x2A, 0x81, 0x1C, 0x01, 0xC5, 0x38, 0xA2};
// The last octet has its continuation bit set here as well, so this element too must be copied as
// it stands.
constexpr u8 kExtensionOid[] = {0x06, 0x07, 0x2A, 0x81, 0x1C, 0x01, 0xC5, 0x37, 0xA2};

// 1.2.840.113549.1.7.1
constexpr u8 kDataOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
// 1.3.14.3.2.26
constexpr u8 kSha1Oid[] = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A};
// SEQUENCE { 1.2.840.113549.2.5, NULL }
constexpr u8 kMd5AlgId[] = {0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                            0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00};

}  // namespace

i32 TS_Create_Req_Der(const u8* data, u32 dataLen, u32 flags, const char* extMarker, u8* out, i32* outLen) {
  // The record borrows `data`, which must stay valid during the call. The const_cast is there
  // because DATA_BUFFER's pointer is not const; the encoders take the record as const.
  const TS_REQ_INFO request{{{dataLen, const_cast<u8*>(data)}}, {flags, extMarker}};
  kfo::Owned<DATA_BUFFER> der;
  if (Der_Encode_TS_Req(&request, der.out()) != 0) return -1;
  // cmp_greater compares by value across the signs. With a plain > a capacity of -1 would turn
  // into 4294967295 and let the copy through; here it gives -2. *outLen is left as it was, so the
  // caller does not learn the size needed.
  if (std::cmp_greater(der->length, *outLen)) return -2;
  std::ranges::copy(view(*der), out);
  *outLen = static_cast<i32>(der->length);
  return 0;
}

i32 Der_Encode_TS_Req(const TS_REQ_INFO* request, DATA_BUFFER* out) {
  return result_of(SequenceBuilder()
                       .add(TS_Req_Type_OID)
                       .add(Der_Encode_TS_Content_Info, &request->contentInfo)
                       .add(Der_Encode_TS_Extensions, &request->extensions)
                       .encode(out));
}

i32 Der_Encode_TS_Content_Info(const TS_CONTENT_INFO* info, DATA_BUFFER* out) {
  return result_of(
      SequenceBuilder().add(TS_Data_OID).add(Der_Encode_TS_Explicit_Octets, &info->content).encode(out));
}

i32 Der_Encode_TS_Explicit_Octets(const DATA_BUFFER* data, DATA_BUFFER* out) {
  // An explicit tag is a wrapper around a complete element, so it is built as a sequence under
  // another tag. For 20 data bytes the OCTET STRING takes 22 (04 14 ...), the wrapper 24 (A0 16
  // ...), and the content info around it has 11 + 24 = 35 bytes of content.
  return result_of(
      SequenceBuilder().add(kfo::ASN1_Encode_Octet_String_P, data).encode_as(kfo::tag::context(0), out));
}

i32 Der_Encode_TS_Extensions(const TS_EXTENSIONS* extensions, DATA_BUFFER* out) {
  SequenceBuilder list;
  // Without the flag the list is still encoded, as an empty SEQUENCE, so the request keeps its
  // third element. Other flag bits have no effect here.
  if (extensions->flags & TS_FLAG_EXTENSION) list.add(Der_Encode_TS_Extension);
  return result_of(list.encode(out));
}

// SEQUENCE { extnID OBJECT IDENTIFIER, critical BOOLEAN, extnValue OCTET STRING }
i32 Der_Encode_TS_Extension(DATA_BUFFER* out) {
  constexpr u8 kNotCritical = 0;
  // The value is one zero octet. With 9 bytes of identifier, 3 of BOOLEAN and 3 of OCTET STRING
  // the extension has 15 bytes of content.
  constexpr u8 kValue[] = {0x00};
  return result_of(SequenceBuilder()
                       .add(TS_Ext_OID)
                       .add(kfo::ASN1_Encode_Boolean, kNotCritical)
                       .add(kfo::ASN1_Encode_Octet_String, size32(kValue), kValue)
                       .encode(out));
}

// [0] IMPLICIT SEQUENCE { id INTEGER, digestAlgorithm AlgorithmIdentifier, digest OCTET STRING }
i32 Der_Encode_TS_Req_Attrs(const TS_REQ_ATTRS* attributes, DATA_BUFFER* out) {
  const Bytes id = bytes_of(attributes->idText);
  // 32 bytes are still accepted; 33 return 1 before anything is built.
  if (id.size() > kMaxIdTextLength) return 1;
  const kfo::Outcome outcome = SequenceBuilder()
                                   .add(kfo::ASN1_Encode_Integer, size32(id), id.data())
                                   .add(Der_Encode_MD5_AlgId, attributes->digestAlg)
                                   .add(kfo::ASN1_Encode_Octet_String_P, &attributes->digest)
                                   .encode_as(kfo::tag::context(0), out);
  // These numbers rest on the id being added first: step 1 begins its node and step 2 runs its
  // encoder. Another element put before it would shift them and change what -1 and -2 mean.
  enum : u32 { kFirstNode = 1, kIdEncoder = 2 };
  switch (outcome.failed_step()) {
    case kFirstNode: return -1;
    case kIdEncoder: return -2;
    default: return result_of(outcome);
  }
}

i32 TS_Req_Type_OID(DATA_BUFFER* out) { return copy_fixed(kRequestTypeOid, out); }
i32 TS_Ext_OID(DATA_BUFFER* out) { return copy_fixed(kExtensionOid, out); }
i32 TS_Data_OID(DATA_BUFFER* out) { return copy_fixed(kDataOid, out); }
i32 TS_SHA1_OID(DATA_BUFFER* out) { return copy_fixed(kSha1Oid, out); }

i32 Der_Encode_MD5_AlgId(u32 algCode, DATA_BUFFER* out) {
  // Another code leaves `out` untouched. Der_Encode_TS_Req_Attrs passes that refusal on as 1,
  // since it is neither of the two steps singled out there.
  return algCode == kDigestMd5 ? copy_fixed(kMd5AlgId, out) : -1;
}

}  // namespace tsapi
