/*
 * Takes a DER answer apart from the outside in: each level splits one element, picks children by
 * their place, counted from 1, and hands them to the next level. TS_Parse_Resp holds the
 * certificate nodes for the whole call. The certificates are copied into them before the signer is
 * read, since the issuer and serial number found there select the one to hand out. Splitting a SET
 * or a [0] overwrites its tag, so those elements travel as non-const buffers.
 */
#include "tsapi/answer_decoder.h"

#include <algorithm>
#include <utility>

#include "tsapi/kfo/asn1/der.h"
#include "tsapi/kfo/asn1/owned.h"
#include "tsapi/request_decoder.h"
#include "tsapi/split.h"

namespace tsapi {
namespace {

using kfo::Owned;

// Splits an element whose first byte may be anything; that byte becomes 30.
bool split_retagged(Split& split, DATA_BUFFER* element) {
  // A child that is absent arrives here as null, so callers can pass at(n) untested. The length
  // test keeps the write below inside the element. The old tag, such as A0 or 31, is lost to
  // whoever reads the element later.
  if (!element || element->length == 0) return false;
  element->data[0] = kSequenceTag;
  return split.of(element);
}

bool copy_into(DATA_BUFFER* to, const DATA_BUFFER* from) {
  // A null source counts as a failed copy, which lets callers pass at(n) directly.
  return from && kfo::copy_DATA_BUFFER(to, from->length, from->data) == kfo::kOk;
}

// The value of the SET's first element, through `decoder`.
template <typename Decoder>
i32 first_of_set(Decoder decoder, DATA_BUFFER* set, DATA_BUFFER* out) {
  Split values;
  if (!split_retagged(values, set) || !values.at(1)) return -1;
  return decoder(values.at(1)->length, values.at(1)->data, out) == kfo::kOk ? 0 : -1;
}

// An attribute's value: SEQUENCE { type, SET { value } }.
template <typename SetDecoder>
i32 attribute_value(SetDecoder decoder, const DATA_BUFFER* attr, DATA_BUFFER* out) {
  Split attribute;
  if (!attr || !attribute.of(attr) || !attribute.at(2)) return -1;
  return decoder(attribute.at(2), out);
}

// A certificate chain's nodes that release their copies on every way out.
class ReadChain {
 public:
  ReadChain() {
    // Links node 0 to 1 and so on up to node 4, whose next stays null from the value
    // initialisation and ends every walk.
    for (u32 i = 0; i + 1 < kMaxReadAnswerCertificates; ++i) nodes_[i].next = &nodes_[i + 1];
  }
  // A copy's next pointers would lead into the other object's array, and both destructors would
  // release the same data.
  ReadChain(const ReadChain&) = delete;
  ReadChain& operator=(const ReadChain&) = delete;
  ~ReadChain() { free_TS_Cert_List(nodes_); }
  CERT_CHAIN_NODE* first() { return nodes_; }

 private:
  CERT_CHAIN_NODE nodes_[kMaxReadAnswerCertificates]{};
};

}  // namespace

i32 TS_Parse_Resp(u8* signerCert, i32* signerCertLen, u32* alg, char* timeText, u8* digest, i32* digestLen,
                  u8* content, i32* contentLen, u32 /*reserved*/, u8* signature, i32* signatureLen,
                  const u8* der, u32 derLen) {
  // The initialisers follow the declaration order of TS_RESP_FIELDS. Several members share a type,
  // so two swapped ones would still compile.
  const TS_RESP_FIELDS fields{signerCert, signerCertLen, alg,        timeText,  digest,
                              digestLen,  content,       contentLen, signature, signatureLen};
  ReadChain chain;
  Split answer;
  Owned<kfo::ASN1_OBJECT_ID> type;
  if (!answer.of({der, derLen}) || !answer.at(1) ||
      kfo::ASN1_Decode_Object(answer.at(1)->length, answer.at(1)->data, type.out()) != kfo::kOk ||
      TS_Classify_OID(&*type) != kClassSignedData || !answer.at(2)) {
    return -1;
  }
  // The -3 and -4 of Der_Decode_Signed_Data become -1 here; only a direct caller of the inner
  // functions can tell them apart.
  return Der_Decode_Signed_Content(chain.first(), &fields, answer.at(2)) == 0 ? 0 : -1;
}

i32 Der_Decode_Signed_Content(CERT_CHAIN_NODE* chain, const TS_RESP_FIELDS* fields, DATA_BUFFER* element) {
  Split wrapper;
  if (!split_retagged(wrapper, element) || !wrapper.at(1)) return -1;
  return Der_Decode_Signed_Data(chain, fields, wrapper.at(1));
}

i32 Der_Decode_Signed_Data(CERT_CHAIN_NODE* chain, const TS_RESP_FIELDS* fields,
                           const DATA_BUFFER* signedData) {
  Split data;
  // The places are fixed: 2 digest algorithms, 3 content, 4 certificates, 5 signers. The version
  // at place 1 is not read.
  if (!data.of(signedData) || !data.at(2)) return -1;
  const i32 klass = Der_Decode_Digest_Algs(data.at(2));
  // A class below 1, which includes the -1 for an unreadable SET, leaves *alg untouched. A
  // positive class is stored first and only then compared with md5.
  if (klass < 1) return -3;
  *fields->alg = static_cast<u32>(klass);
  if (klass != kClassAuthenticodeOrMd5) return -3;

  if (!data.at(3)) return -1;
  switch (Der_Decode_TS_Content_Info(data.at(3), fields->content, fields->contentLen)) {
    case 0: break;
    case -2: return -4;
    default: return -1;
  }
  if (!data.at(4) || Der_Decode_Cert_Set(data.at(4), chain) != 0) return -1;

  Owned<DATA_BUFFER> issuerSerial;
  if (!data.at(5) ||
      Der_Decode_Signer_Infos(data.at(5), issuerSerial.out(), fields->timeText, fields->digest,
                              fields->digestLen, 0, fields->signature, fields->signatureLen) != 0) {
    return -1;
  }
  return TS_Find_Signer_Cert(chain, fields->signerCert, fields->signerCertLen, &*issuerSerial) == 0 ? 0 : -1;
}

i32 Der_Decode_Digest_Algs(DATA_BUFFER* set) {
  Split algorithms;
  Owned<kfo::ASN1_OBJECT_ID> algorithm;
  if (!split_retagged(algorithms, set) || !algorithms.at(1) ||
      Der_Decode_TS_AlgId(algorithms.at(1), algorithm.out()) != 0) {
    return -1;
  }
  return TS_Classify_OID(&*algorithm);
}

i32 Der_Decode_Cert_Set(DATA_BUFFER* certs, CERT_CHAIN_NODE* chain) {
  Split list;
  if (!split_retagged(list, certs)) return -1;
  CERT_CHAIN_NODE* node = chain;
  // The walk stops at the end of the list or of the nodes, whichever comes first: of seven
  // certificates the last two are passed over and the result is still 0.
  for (const kfo::ASN1_SEQUENCE* element = list.first(); element && node; element = element->next) {
    DATA_BUFFER copy{};
    if (!copy_into(&copy, &element->item)) {
      free_TS_Cert_List(chain);
      return -1;
    }
    // The node takes over the copied block; from here on free_TS_Cert_List is what releases it.
    node->data = copy.data;
    node->length = copy.length;
    node = node->next;
  }
  return 0;
}

i32 free_TS_Cert_List(CERT_CHAIN_NODE* chain) {
  for (CERT_CHAIN_NODE* node = chain; node; node = node->next) {
    DATA_BUFFER data{node->length, node->data};
    kfo::free_DATA_BUFFER(&data);
    // Clearing the node makes a second call harmless to the data. That happens when
    // Der_Decode_Cert_Set fails: it releases the chain, and ReadChain's destructor then walks the
    // same nodes again.
    node->data = nullptr;
    node->length = 0;
  }
  return 0;
}

i32 Der_Decode_Signer_Infos(DATA_BUFFER* set, DATA_BUFFER* issuerSerial, char* timeText, u8* digest,
                            i32* digestLen, u32 reserved, u8* signature, i32* signatureLen) {
  Split signers;
  if (!split_retagged(signers, set) || !signers.at(1)) return -1;
  return Der_Decode_Signer_Info(signers.at(1), issuerSerial, timeText, digest, digestLen, reserved, signature,
                                signatureLen);
}

i32 Der_Decode_Signer_Info(const DATA_BUFFER* signerInfo, DATA_BUFFER* issuerSerial, char* timeText,
                           u8* digest, i32* digestLen, u32 /*reserved*/, u8* signature, i32* signatureLen) {
  Split signer;
  // Places 2, 4 and 6 are the issuer and serial number, the attributes and the signature. The
  // first is copied because it is needed after this function's Split is gone.
  if (!signer.of(signerInfo) || !copy_into(issuerSerial, signer.at(2)) || !signer.at(4) ||
      Der_Decode_Auth_Attrs(timeText, digest, digestLen, signer.at(4)) != 0) {
    return -1;
  }
  return take_octets(signer.at(6), signature, signatureLen);
}

i32 Der_Decode_Auth_Attrs(char* timeText, u8* digest, i32* digestLen, DATA_BUFFER* attrs) {
  Split attributes;
  Owned<DATA_BUFFER> time, value;
  // Place 2 must be the signing time and place 3 the digest. The test for zero comes before length
  // - 1, which would wrap around in unsigned arithmetic. Of the 13 characters 240102030405Z, 12
  // are copied and the NUL goes to index 12; at the limit of 31 it goes to index 30.
  if (!split_retagged(attributes, attrs) || Der_Decode_Attr_SigningTime(attributes.at(2), time.out()) != 0 ||
      time->length == 0 || time->length >= kTimeTextRoom) {
    return -1;
  }
  // The last character, the zone letter, gives way to the NUL.
  std::copy_n(time->data, time->length - 1, timeText);
  timeText[time->length - 1] = '\0';

  // cmp_greater compares by value across signed and unsigned, so a negative capacity refuses every
  // digest instead of turning into a huge one. timeText is already written at this point.
  if (Der_Decode_Attr_MessageDigest(attributes.at(3), value.out()) != 0 ||
      std::cmp_greater(value->length, *digestLen)) {
    return -1;
  }
  std::ranges::copy(kfo::view(*value), digest);
  *digestLen = static_cast<i32>(value->length);
  return 0;
}

i32 Der_Decode_Attr_SigningTime(const DATA_BUFFER* attr, DATA_BUFFER* out) {
  return attribute_value(Der_Decode_Set_UTC_Time, attr, out);
}

i32 Der_Decode_Attr_MessageDigest(const DATA_BUFFER* attr, DATA_BUFFER* out) {
  return attribute_value(Der_Decode_Set_Octets, attr, out);
}

i32 Der_Decode_Set_UTC_Time(DATA_BUFFER* set, DATA_BUFFER* out) {
  return first_of_set(kfo::ASN1_Decode_UTCTime, set, out);
}

i32 Der_Decode_Set_Octets(DATA_BUFFER* set, DATA_BUFFER* out) {
  return first_of_set(kfo::ASN1_Decode_Octet_String, set, out);
}

i32 TS_Find_Signer_Cert(const CERT_CHAIN_NODE* chain, u8* out, i32* outLen, const DATA_BUFFER* issuerSerial) {
  Split named;
  // Place 2 being present implies place 1, so both can be used below.
  if (!named.of(issuerSerial) || !named.at(2)) return -1;
  for (const CERT_CHAIN_NODE* node = chain; node; node = node->next) {
    // A node without data was never filled, as when the answer holds fewer than five certificates.
    if (!node->data) continue;
    const DATA_BUFFER cert{node->length, node->data};
    Owned<DATA_BUFFER> issuer, serial;
    // A certificate that cannot be taken apart, or no memory to do it, ends the search.
    if (TS_Cert_Get_Issuer_Serial(&cert, issuer.out(), serial.out()) != 0) return -1;
    // Data_Buffer_Equal returns 0 for equal, so != 0 means different. The comparison is byte for
    // byte: the same name in another encoding does not match.
    if (Data_Buffer_Equal(&*issuer, named.at(1)) != 0 || Data_Buffer_Equal(&*serial, named.at(2)) != 0)
      continue;
    if (std::cmp_less(*outLen, node->length)) return -1;
    std::copy_n(node->data, node->length, out);
    *outLen = static_cast<i32>(node->length);
    return 0;
  }
  return -1;
}

i32 TS_Cert_Get_Issuer_Serial(const DATA_BUFFER* cert, DATA_BUFFER* issuer, DATA_BUFFER* serial) {
  // These places hold when the TBSCertificate begins with its explicit version, as in version 3:
  // version, serial number, algorithm, issuer. Without that element everything would move up by
  // one.
  constexpr u32 kSerialPlace = 2, kIssuerPlace = 4;
  Split certificate, tbs;
  Owned<DATA_BUFFER> issuerCopy, serialCopy;
  // Both copies are made before either output is written; if the second fails, its Owned neighbour
  // releases the first.
  if (!certificate.of(cert) || !tbs.of(certificate.at(1)) ||
      !copy_into(issuerCopy.out(), tbs.at(kIssuerPlace)) ||
      !copy_into(serialCopy.out(), tbs.at(kSerialPlace))) {
    return -1;
  }
  *issuer = issuerCopy.release();
  *serial = serialCopy.release();
  return 0;
}

i32 Data_Buffer_Equal(const DATA_BUFFER* a, const DATA_BUFFER* b) {
  return std::ranges::equal(kfo::view(*a), kfo::view(*b)) ? 0 : -1;
}

}  // namespace tsapi
