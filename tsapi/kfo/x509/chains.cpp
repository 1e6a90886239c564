/*
 * Writes and reads PKCS #7 messages that carry only certificates. The writers first gather the
 * certificates into one SEQUENCE or SET, change its first byte to A0 to make it the certificates
 * field, and let message_around build the SignedData and the ContentInfo about it. The readers go
 * the other way: certificates_of splits the message, P7_Get_Certificates fetches the field as a
 * SEQUENCE, and the count or the wanted certificate comes from walking the resulting list. Two
 * status conventions meet here, the chain codes from -4 to 1 and the plain kOk or kFailed, and
 * P7_Encode_Two_Certs answers with 1 for success.
 */
#include "tsapi/kfo/x509/chains.h"

#include <cstdio>
#include <cstring>

#include "tsapi/kfo/asn1/der.h"
#include "tsapi/kfo/asn1/elements.h"
#include "tsapi/kfo/asn1/heap.h"

namespace kfo {
namespace {

constexpr i32 kChainOk = 0;
constexpr i32 kChainRefused = -1;
constexpr i32 kChainNoContent = -2;
constexpr i32 kChainFailed = -4;
// Positive, unlike the other failures, so a caller must compare with 0 and not test for a negative
// status. Writers use it for the [0] wrapping and readers for a certificates field that cannot be
// reached.
constexpr i32 kChainUnreachable = 1;

constexpr u32 kVersionSelector = 1;
constexpr u32 kSignedDataSelector = 2;
// Context tag 0, constructed. Replacing the 30 or 31 of a finished list with it gives the IMPLICIT
// form, since the length and the contents stay the same.
constexpr u8 kCertificatesTag = 0xA0;

// This and the next three are complete elements, tag and length included, so they go into a
// builder as they stand.
constexpr u8 kSignedDataOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
constexpr u8 kVersion[] = {0x02, 0x01, 0x01};
constexpr u8 kEmptySet[] = {0x31, 0x00};
constexpr u8 kDataContentInfo[] = {0x30, 0x0B, 0x06, 0x09, 0x2A, 0x86, 0x48,
                                   0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};

// The layout that every writer shares, around a complete certificates field (A0 L ...).
struct Layout {
  Outcome outcome;
  bool wrapped = false;  // Whether the SignedData is in; a failure before is not the wrapping's.
};

// SignedData { version 1, digestAlgorithms {}, contentInfo data, certificates, signerInfos {} }
Outcome signed_data_around(Bytes certificates, DATA_BUFFER* out) {
  // The order of the calls is the order of the fields in the message. The certificates must
  // already carry their A0, because the builder adds only the outer SEQUENCE.
  return SequenceBuilder()
      .add_encoded(kVersion)
      .add_encoded(kEmptySet)
      .add_encoded(kDataContentInfo)
      .add_encoded(certificates)
      .add_encoded(kEmptySet)
      .encode(out);
}

Layout message_around(Bytes certificates, DATA_BUFFER* out) {
  Layout layout;
  Owned<DATA_BUFFER> signed_data, content;
  layout.outcome = signed_data_around(certificates, signed_data.out());
  if (!layout.outcome) return layout;
  // True only while the outcome is that of the wrapping. P7_Encode_Cert_Chain turns a failure
  // there into 1, whereas a failure of the SignedData before it or of the outer SEQUENCE after it
  // finds false and becomes -4.
  layout.wrapped = true;
  if (!layout.outcome.run(KFO_NAMED(ASN1_Encode_Explicit_Tag_P), &*signed_data, 0u, content.out()))
    return layout;
  layout.wrapped = false;
  layout.outcome = SequenceBuilder().add_encoded(kSignedDataOid).add_encoded(view(*content)).encode(out);
  return layout;
}

u32 hand_out(const DATA_BUFFER& der, u8* out, u32* outLen) {
  std::memcpy(out, der.data, der.length);
  *outLen = der.length;
  return kOk;
}

// A copy of an encoding under another first byte.
bool retagged(Bytes der, u8 identifier, DATA_BUFFER* out) {
  // An empty encoding has no first byte to replace, so it is refused before the copy. The source
  // keeps its own tag.
  if (der.empty() || copy_DATA_BUFFER(out, size32(der), der.data()) != kOk) return false;
  out->data[0] = identifier;
  return true;
}

// The certificates of a message, or a reader's status.
i32 certificates_of(const u8* der, u32 len, Owned<ASN1_SEQUENCE*>* certificates, u32* count) {
  // Works on a copy, because P7_Get_Certificates writes into the element it is given and the
  // caller's message is const.
  Owned<DATA_BUFFER> copy, field;
  Owned<ASN1_SEQUENCE*> parts;
  if (copy_DATA_BUFFER(copy.out(), len, der) != kOk ||
      ASN1_Decode_Sequence(copy->length, copy->data, parts.out()) != kOk)
    return kChainFailed;
  // The content is the second element of the ContentInfo, after the content type; a message that
  // ends before it has none.
  if (!*parts || !(*parts)->next) return kChainNoContent;
  if (P7_Get_Certificates(&(*parts)->next->item, field.out()) != kOk) return kChainUnreachable;
  if (ASN1_Decode_Sequence(field->length, field->data, certificates->out()) != kOk) {
    // P7_Get_Cert passes no counter, hence the test for null.
    if (count) *count = 0;
    return kChainFailed;
  }
  return kChainOk;
}

}  // namespace

void ini_CERT_CHAIN_NODE(CERT_CHAIN_NODE* node) {
  node->length = 0;
  node->next = nullptr;
}

void free_CERT_CHAIN(CERT_CHAIN_NODE* head) {
  // Only the data is released, not the node, so its next pointer can still be read afterwards.
  for (CERT_CHAIN_NODE* node = head; node && node->data; node = node->next) kfo_release(node->data);
}

i32 P7_Encode_Version(u32 selector, DATA_BUFFER* out) {
  if (selector != kVersionSelector) return kChainRefused;
  return copy_DATA_BUFFER(out, sizeof kVersion, kVersion) == kOk ? kChainOk : kChainFailed;
}

i32 P7_Encode_DigestAlgs_ContentInfo(u32 selector, DATA_BUFFER* out) {
  // Any other selector is answered with 0 and leaves out untouched, where P7_Encode_Version
  // refuses it.
  if (selector != kVersionSelector) return kChainOk;
  // A SET around the contentInfo; the SignedData empties the SET by its length octet.
  u8 both[2 + sizeof kDataContentInfo] = {tag::kSet, sizeof kDataContentInfo};
  // The result is 15 bytes: 31 0D, then the 13 bytes of the contentInfo.
  std::memcpy(both + 2, kDataContentInfo, sizeof kDataContentInfo);
  return copy_DATA_BUFFER(out, sizeof both, both) == kOk ? kChainOk : kChainFailed;
}

// The result is a plain SEQUENCE with the tag 30; callers that need the certificates field change
// the first byte to A0 themselves.
i32 P7_Encode_Certificates(const CERT_CHAIN_NODE* head, DATA_BUFFER* out) {
  SequenceBuilder certificates;
  u32 count = 0;
  for (const CERT_CHAIN_NODE* node = head; node; node = node->next) {
    // The sixth node ends the chain, whatever it holds.
    if (++count > MAX_CHAINLEN) {
      std::fprintf(stderr, "\n ERR , MAX_CHAINLEN IS %d", static_cast<int>(MAX_CHAINLEN));
      break;
    }
    // One empty node among the first five refuses the whole chain, rather than being skipped.
    if (!node->data || node->length == 0) return kChainRefused;
    certificates.add_encoded({node->data, node->length});
  }
  // Reached with a count of 0 only for a null head.
  if (count == 0) return kChainRefused;
  return certificates.encode(out) ? kChainOk : kChainFailed;
}

i32 P7_Encode_SignerInfos(DATA_BUFFER* out) {
  return copy_DATA_BUFFER(out, sizeof kEmptySet, kEmptySet) == kOk ? kChainOk : kChainRefused;
}

i32 P7_Encode_SignedData_Oid(u32 selector, DATA_BUFFER* out) {
  if (selector != kSignedDataSelector) return kChainRefused;
  return copy_DATA_BUFFER(out, sizeof kSignedDataOid, kSignedDataOid) == kOk ? kChainOk : kChainRefused;
}

i32 P7_Encode_SignedData(const CERT_CHAIN_NODE* head, DATA_BUFFER* out) {
  Owned<DATA_BUFFER> certificates;
  if (P7_Encode_Certificates(head, certificates.out()) != kChainOk) return kChainFailed;
  // A successful encoding has at least its tag and length, so there is a first byte to replace.
  certificates->data[0] = kCertificatesTag;
  return signed_data_around(view(*certificates), out) ? kChainOk : kChainFailed;
}

i32 P7_Encode_Cert_Chain(const CERT_CHAIN_NODE* head, u8* out, u32* outLen) {
  if (!head || !out) return kChainRefused;
  Owned<DATA_BUFFER> certificates, message;
  // Every failure of the list becomes -4 here, so an empty node, refused with -1 inside, reaches
  // the caller as -4.
  if (P7_Encode_Certificates(head, certificates.out()) != kChainOk) return kChainFailed;
  certificates->data[0] = kCertificatesTag;
  const Layout layout = message_around(view(*certificates), message.out());
  if (!layout.outcome) return layout.wrapped ? kChainUnreachable : kChainFailed;
  hand_out(*message, out, outLen);
  return kChainOk;
}

u32 Der_Encode_PKCS7_Certs(const u8* certSet, u32 certSetLen, u8* out, u32* outLen) {
  Clear_Error_Messages();
  Owned<DATA_BUFFER> certificates, message;
  // The 31 of the SET gives way to A0 in a copy, and the caller's set is left as it is. An empty
  // certSet fails at this step too.
  if (!retagged({certSet, certSetLen}, kCertificatesTag, certificates.out())) return fail(604, 2, "malloc");
  const Layout layout = message_around(view(*certificates), message.out());
  if (!layout.outcome) return layout.outcome.report(604);
  return hand_out(*message, out, outLen);
}

u32 P7_Encode_Cert_Set(const u8* cert1, u32 len1, const u8* cert2, u32 len2, DATA_BUFFER* out) {
  SetBuilder certificates;
  // With both lengths 0 the result is an empty SET, and P7_Encode_Two_Certs then writes a message
  // without certificates.
  if (len1 != 0) certificates.add_encoded({cert1, len1});
  if (len2 != 0) certificates.add_encoded({cert2, len2});
  return certificates.encode(out).status();
}

u32 P7_Encode_Two_Certs(const u8* cert1, u32 len1, const u8* cert2, u32 len2, u8* out, u32* outLen) {
  constexpr u32 kDone = 1, kNotDone = 0;
  Owned<DATA_BUFFER> set, message;
  if (P7_Encode_Cert_Set(cert1, len1, cert2, len2, set.out()) != kOk) return kNotDone;
  set->data[0] = kCertificatesTag;
  if (!message_around(view(*set), message.out()).outcome) return kNotDone;
  hand_out(*message, out, outLen);
  return kDone;
}

u32 P7_Get_Certificates(DATA_BUFFER* content, DATA_BUFFER* out) {
  if (content->length == 0) return kFailed;
  // The [0] tag is overwritten so that the sequence decoder accepts the element. The change stays
  // in the caller's buffer after the return.
  content->data[0] = tag::kSequence;
  Owned<ASN1_SEQUENCE*> outer, fields;
  // The [0] is an explicit wrapper, so the first split yields the SignedData as its one item and
  // the second split yields the SignedData's fields.
  if (ASN1_Decode_Sequence_P(content, outer.out()) != kOk || !*outer ||
      ASN1_Decode_Sequence_P(&(*outer)->item, fields.out()) != kOk)
    return kFailed;
  const ASN1_SEQUENCE* fourth = *fields;
  // Three steps pass the version, the digest algorithms and the contentInfo. The walk stops early
  // at the end of a shorter list.
  for (int skip = 0; skip < 3 && fourth; ++skip) fourth = fourth->next;
  if (!fourth) return kFailed;
  return retagged(view(fourth->item), tag::kSequence, out) ? kOk : kFailed;
}

i32 P7_Get_Cert_Count(const u8* der, u32 len, u32* count) {
  Owned<ASN1_SEQUENCE*> certificates;
  const i32 status = certificates_of(der, len, &certificates, count);
  if (status != kChainOk) return status;
  u32 counted = 0;
  for (const ASN1_SEQUENCE* node = *certificates; node; node = node->next) {
    // A message of 199 certificates is the largest that succeeds. The 200th ends the walk at once,
    // whether or not more follow.
    if (++counted == kMaxReadCertificates) {
      *count = kMaxReadCertificates;
      return kChainRefused;
    }
  }
  *count = counted;
  return kChainOk;
}

i32 P7_Get_Cert(const u8* der, u32 len, u32 index, u8* out, u16* outLen) {
  Owned<ASN1_SEQUENCE*> certificates;
  const i32 status = certificates_of(der, len, &certificates, nullptr);
  if (status != kChainOk) return status;
  // Tested only after the message has been split, so a malformed message gives its own status even
  // for an index of 0.
  if (index == 0) return kChainNoContent;
  u32 number = 1;
  for (const ASN1_SEQUENCE* node = *certificates; node; node = node->next, ++number) {
    // Comes before the comparison with index, so certificate 199 is the last that can be fetched.
    if (number == kMaxReadCertificates) return kChainRefused;
    if (number != index) continue;
    // Checked before anything is written: 65,535 bytes still fit outLen, while 65,536 would be
    // stored as 0.
    if (node->item.length > UINT16_MAX)
      return static_cast<i32>(
          fail(0, 1, "P7_Get_Cert: certificate longer than 65,535 bytes", static_cast<u32>(kChainFailed)));
    std::memcpy(out, node->item.data, node->item.length);
    *outLen = static_cast<u16>(node->item.length);
    return kChainOk;
  }
  return kChainNoContent;
}

}  // namespace kfo
