/*
 * Builds the answer by nesting: each level is a SequenceBuilder whose add calls name the encoders
 * of its children, in the order in which the elements appear, and which wraps them under its own
 * tag. TS_Create_Resp gathers the signer's inputs in one borrowed record that is passed down by
 * pointer to the levels needing it. The finished answer is held in a block of its own and copied
 * to the caller's buffer only once its length is known to fit.
 */
#include "tsapi/answer_encoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tsapi/element_encoding.h"
#include "tsapi/kfo/asn1/heap.h"
#include "tsapi/request.h"
#include "tsapi/split.h"

namespace tsapi {
namespace {

using kfo::Owned;
using kfo::SequenceBuilder;

constexpr u8 kImplicitZero = 0xA0;
constexpr u8 kSetTag = 0x31;

// These arrays are whole elements, tag and length included, so they go in as they stand.
constexpr u8 kSignedDataOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
constexpr u8 kVersionOne[] = {0x02, 0x01, 0x01};
constexpr u8 kContentTypeOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x03};
constexpr u8 kSigningTimeOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x05};
constexpr u8 kMessageDigestOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x04};
// SEQUENCE { rsaEncryption, NULL }
constexpr u8 kRsaAlgId[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                            0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};

i32 Signed_Data_OID(DATA_BUFFER* out) { return copy_fixed(kSignedDataOid, out); }

// The attributes as an element of the signer's list.
i32 auth_attrs_element(const TS_SIGNER_PIECES* signer, DATA_BUFFER* out) {
  // Adapts Der_Encode_Auth_Attrs, which reports a pointer and a length, to the single DATA_BUFFER
  // output of a builder step. The block passes to out, whose holder must release it.
  u8* block = nullptr;
  u32 length = 0;
  if (Der_Encode_Auth_Attrs(signer->digest, signer->digestLen, signer->timeText, &block, &length) != 0)
    return 1;
  *out = {length, block};
  return 0;
}

}  // namespace

i32 TS_Create_Resp(const CERT_CHAIN_NODE* certs, const u8* signerCert, u32 signerCertLen, u32 digestAlg,
                   const char* timeText, const u8* digest, u32 digestLen, const u8* content, u32 contentLen,
                   u32 /*reserved*/, const u8* signature, u32 signatureLen, u8* out, i32* outLen) {
  // The casts are there because DATA_BUFFER holds a non-const pointer. Both records are passed on
  // by const pointer and own nothing.
  const DATA_BUFFER signer{signerCertLen, const_cast<u8*>(signerCert)};
  const DATA_BUFFER data{contentLen, const_cast<u8*>(content)};
  const TS_SIGNER_PIECES pieces{&signer, digestAlg, timeText, digest, digestLen, signature, signatureLen};
  Owned<DATA_BUFFER> answer;
  const kfo::Outcome outcome = SequenceBuilder()
                                   .add(Signed_Data_OID)
                                   .add(Der_Encode_Signed_Content, certs, &pieces, &data)
                                   .encode(answer.out());
  enum : u32 { kFirstNode = 1, kIdentifier = 2 };
  // The numbers tell which stage of the builder failed. Whatever goes wrong inside
  // Der_Encode_Signed_Content lands in default, so the -2 for a sixth certificate reaches the
  // caller as 1.
  switch (outcome.failed_step()) {
    case 0: break;
    case kFirstNode: return -1;
    case kIdentifier: return -2;
    default: return 1;
  }
  // The signed capacity is compared by value, so a negative one refuses every answer. With 900
  // bytes to deliver and room for 899 the result is -2 and *outLen still says 899: the length
  // needed is not reported.
  if (std::cmp_greater(answer->length, *outLen)) return -2;
  std::ranges::copy(kfo::view(*answer), out);
  *outLen = static_cast<i32>(answer->length);
  return 0;
}

i32 Der_Encode_Signed_Content(const CERT_CHAIN_NODE* certs, const TS_SIGNER_PIECES* signer,
                              const DATA_BUFFER* content, DATA_BUFFER* out) {
  // A list with a single child under A0 gives the same bytes as an explicit [0] wrapper around
  // that child.
  return result_of(
      SequenceBuilder().add(Der_Encode_Signed_Data, certs, signer, content).encode_as(kImplicitZero, out));
}

i32 Der_Encode_Signed_Data(const CERT_CHAIN_NODE* certs, const TS_SIGNER_PIECES* signer,
                           const DATA_BUFFER* content, DATA_BUFFER* out) {
  // Copies the record, not the content bytes. The builder is given a pointer to it, so it has to
  // live until encode has run.
  const TS_CONTENT_INFO info{*content};
  // Der_Decode_Signed_Data takes these elements by place, 2 to 5, so inserting or reordering one
  // here breaks reading there.
  return result_of(SequenceBuilder()
                       .add_encoded(kVersionOne)
                       .add(Der_Encode_Digest_Algs, signer->digestAlg)
                       .add(Der_Encode_TS_Content_Info, &info)
                       .add(Der_Encode_Cert_Set, certs)
                       .add(Der_Encode_Signer_Infos, signer)
                       .encode(out));
}

i32 Der_Encode_Digest_Algs(u32 digestAlg, DATA_BUFFER* out) {
  return result_of(SequenceBuilder().add(Der_Encode_MD5_AlgId, digestAlg).encode_as(kSetTag, out));
}

i32 Der_Encode_Cert_Set(const CERT_CHAIN_NODE* certs, DATA_BUFFER* out) {
  SequenceBuilder list;
  u32 count = 0;
  for (const CERT_CHAIN_NODE* node = certs; node; node = node->next) {
    // The limit equals the five nodes of the decoder's chain, which passes over further
    // certificates, even if the signer's were among them.
    if (++count > kMaxAnswerCertificates) return -2;
    list.add_encoded({node->data, node->length});
  }
  return list.encode_as(kImplicitZero, out) ? 0 : -2;
}

i32 Der_Encode_Signer_Infos(const TS_SIGNER_PIECES* signer, DATA_BUFFER* out) {
  return result_of(SequenceBuilder().add(Der_Encode_Signer_Info, signer).encode_as(kSetTag, out));
}

i32 Der_Encode_Signer_Info(const TS_SIGNER_PIECES* signer, DATA_BUFFER* out) {
  // Der_Decode_Signer_Info relies on this order: issuer and serial number second, attributes
  // fourth, signature sixth.
  return result_of(SequenceBuilder()
                       .add_encoded(kVersionOne)
                       .add(Der_Encode_Issuer_Serial, signer->signerCert)
                       .add(Der_Encode_MD5_AlgId, signer->digestAlg)
                       .add(auth_attrs_element, signer)
                       .add(Der_Encode_RSA_AlgId)
                       .add(kfo::ASN1_Encode_Octet_String, signer->signatureLen, signer->signature)
                       .encode(out));
}

i32 Der_Encode_Issuer_Serial(const DATA_BUFFER* signerCert, DATA_BUFFER* out) {
  u8* issuer = nullptr;
  u32 issuerLength = 0;
  Owned<DATA_BUFFER> serial;
  // On failure there is nothing to release here, because TS_Cert_Issuer_Serial frees its own
  // issuer block before returning -1.
  if (TS_Cert_Issuer_Serial(signerCert->data, signerCert->length, &issuer, &issuerLength, serial.out()) !=
      0) {
    return -2;
  }
  // The raw block gets an owner at once, so it is released whether or not the encoding below
  // succeeds.
  Owned<DATA_BUFFER> issuerBlock;
  *issuerBlock.out() = {issuerLength, issuer};
  return result_of(
      SequenceBuilder().add_encoded(kfo::view(*issuerBlock)).add_encoded(kfo::view(*serial)).encode(out));
}

i32 Der_Encode_Auth_Attrs(const u8* digest, u32 digestLen, const char* timeText, u8** out, u32* outLen) {
  Owned<DATA_BUFFER> attributes;
  // Der_Decode_Auth_Attrs expects the signing time second and the digest third. After encoding,
  // the length is read before release() gives the record up; the block then belongs to the caller.
  if (!SequenceBuilder()
           .add(Der_Encode_Attr_ContentType)
           .add(Der_Encode_Attr_SigningTime, timeText)
           .add(Der_Encode_Attr_MessageDigest, digest, digestLen)
           .encode_as(kImplicitZero, attributes.out())) {
    return 1;
  }
  *outLen = attributes->length;
  *out = attributes.release().data;
  return 0;
}

i32 Der_Encode_Attr_ContentType(DATA_BUFFER* out) {
  return result_of(SequenceBuilder().add_encoded(kContentTypeOid).add(Der_Encode_Set_Data_OID).encode(out));
}

i32 Der_Encode_Set_Data_OID(DATA_BUFFER* out) {
  return result_of(SequenceBuilder().add(TS_Data_OID).encode_as(kSetTag, out));
}

i32 Der_Encode_Attr_SigningTime(const char* timeText, DATA_BUFFER* out) {
  return result_of(
      SequenceBuilder().add_encoded(kSigningTimeOid).add(Der_Encode_Set_UTC_Time, timeText).encode(out));
}

// The zone letter has to be part of timeText, because the decoder drops the last character
// whatever it is: 240102030405 without its Z would be read back as 24010203040.
i32 Der_Encode_Set_UTC_Time(const char* timeText, DATA_BUFFER* out) {
  const Bytes characters = bytes_of(timeText);
  return result_of(SequenceBuilder()
                       .add(kfo::ASN1_Encode_UTCTime, size32(characters), characters.data())
                       .encode_as(kSetTag, out));
}

i32 Der_Encode_Attr_MessageDigest(const u8* digest, u32 digestLen, DATA_BUFFER* out) {
  const DATA_BUFFER value{digestLen, const_cast<u8*>(digest)};
  return result_of(
      SequenceBuilder().add_encoded(kMessageDigestOid).add(Der_Encode_Set_Octets, &value).encode(out));
}

i32 Der_Encode_Set_Octets(const DATA_BUFFER* digest, DATA_BUFFER* out) {
  return result_of(SequenceBuilder().add(kfo::ASN1_Encode_Octet_String_P, digest).encode_as(kSetTag, out));
}

i32 Der_Encode_RSA_AlgId(DATA_BUFFER* out) { return copy_fixed(kRsaAlgId, out); }

i32 TS_Cert_Issuer_Serial(const u8* cert, u32 certLen, u8** issuer, u32* issuerLen, DATA_BUFFER* serial) {
  constexpr u32 kSerialPlace = 2, kIssuerPlace = 4;
  Split certificate, tbs;
  // Place 4 being present implies place 2, which is why the serial number is used below without a
  // test of its own.
  if (!certificate.of({cert, certLen}) || !tbs.of(certificate.at(1)) || !tbs.at(kIssuerPlace)) return -1;
  const DATA_BUFFER& name = *tbs.at(kIssuerPlace);
  u8* const block = static_cast<u8*>(kfo_allocate(name.length));
  if (!block) return -1;
  // The issuer block exists already, so a failed copy of the serial number must release it.
  // *issuer and *issuerLen are set only after both steps have succeeded.
  if (kfo::copy_DATA_BUFFER(serial, tbs.at(kSerialPlace)->length, tbs.at(kSerialPlace)->data) != kfo::kOk) {
    kfo_release(block);
    return -1;
  }
  std::memcpy(block, name.data, name.length);
  *issuer = block;
  *issuerLen = name.length;
  return 0;
}

}  // namespace tsapi
