/*
 * Reads a DER answer from the outside in and copies chosen elements into the caller's buffers. Two
 * splits outlive their steps: signed_data_ feeds the steps up to the signer, signer_info_ those
 * after it, so the order in run is part of the logic. Helpers return false on failure and leave
 * the reason in status_, which becomes the result of TS_Walk_Resp. The certificates step also
 * writes its two files in passing.
 */
#include "tsapi/answer_walk.h"

#include <algorithm>
#include <string>

#include "platform/files.h"
#include "tsapi/split.h"

namespace tsapi {
namespace {

using kfo::DATA_BUFFER;
using kfo::Owned;

constexpr i32 kMalformed = -1;
constexpr i32 kTooLong = -2;
// The walk's steps, in the order in which they fill the outputs. The first failure sets the status, and the
// steps after it do not run.
class AnswerWalk {
 public:
  explicit AnswerWalk(TS_RESP_PARTS& parts) : parts_(parts) {}

  // The steps' joint result is dropped because status_ already tells it: it stays 0 unless a step
  // has called failed.
  i32 run(const DATA_BUFFER& answer) {
    (void)(signed_data(answer) && digest_algorithm() && content() && certificates() && signer_info() &&
           issuer() && signer_digest_algorithm() && attributes() && encryption_algorithm() && signature());
    return status_;
  }

 private:
  // ContentInfo { contentType, [0] { SignedData } }
  bool signed_data(const DATA_BUFFER& der) {
    Split answer, wrapper;
    return split(answer, &der) && take(parts_.contentType, answer.at(1)) &&
           split(wrapper, answer.at(2), kAnyTag) && split(signed_data_, wrapper.at(1)) &&
           take_version(&parts_.version, signed_data_.at(1));
  }

  // SET { AlgorithmIdentifier { algorithm, ... }, ... }
  bool digest_algorithm() {
    Split algorithms, algorithm;
    return split(algorithms, signed_data_.at(2), kAnyTag) && split(algorithm, algorithms.at(1)) &&
           take(parts_.digestAlgorithm, algorithm.at(1));
  }

  // SEQUENCE { contentType, [0] { OCTET STRING } }
  bool content() {
    Split info, wrapper;
    return split(info, signed_data_.at(3)) && take(parts_.innerContentType, info.at(1)) &&
           split(wrapper, info.at(2), kAnyTag) &&
           take_decoded(kfo::ASN1_Decode_Octet_String, parts_.content, wrapper.at(1));
  }

  // certlist.der is written before the field is split, so a field that fits but does not split has
  // already replaced that file, while cert.der keeps its old bytes. The results of both writes are
  // ignored on purpose.
  bool certificates() {
    const DATA_BUFFER* field = signed_data_.at(4);
    Split list;
    if (!take(parts_.certificates, field)) return false;
    TS_Write_File(kCertificateListFile, field->data, field->length);
    if (!split(list, field, kAnyTag) || !take(parts_.lastCertificate, list.last())) return false;
    TS_Write_File(kCertificateFile, list.last()->data, list.last()->length);
    return true;
  }

  // Only the first SignerInfo is read; further signers are passed over.
  bool signer_info() {
    Split signers;
    return split(signers, signed_data_.at(5), kAnyTag) && split(signer_info_, signers.at(1)) &&
           take_version(&parts_.signerVersion, signer_info_.at(1));
  }

  // issuerAndSerialNumber { Name { RDN SET { AttributeTypeAndValue { type, PrintableString } } } }
  bool issuer() {
    Split issuer_serial, name, rdn, value;
    return split(issuer_serial, signer_info_.at(2)) && split(name, issuer_serial.at(1)) &&
           split(rdn, name.at(1), kAnyTag) && split(value, rdn.at(1)) &&
           take_decoded(kfo::ASN1_Decode_PrintableString, parts_.issuerText, value.at(2));
  }

  bool signer_digest_algorithm() {
    Split algorithm;
    return split(algorithm, signer_info_.at(3)) && take(parts_.signerDigestAlgorithm, algorithm.at(1));
  }

  // [0] { contentType, signingTime { type, SET { time } }, messageDigest { type, SET { OCTET STRING } } }
  bool attributes() {
    // The first attribute is skipped unread. The time is copied with its tag and length, so a
    // UTCTime of 13 characters fills 15 bytes, whereas the digest is copied without its header.
    Split attributes, time, time_values, digest, digest_values;
    return take(parts_.signedAttributes, signer_info_.at(4)) &&
           split(attributes, signer_info_.at(4), kAnyTag) && split(time, attributes.at(2)) &&
           take(parts_.signingTimeType, time.at(1)) && split(time_values, time.at(2), kAnyTag) &&
           take(parts_.signingTime, time_values.at(1)) && split(digest, attributes.at(3)) &&
           take(parts_.messageDigestType, digest.at(1)) && split(digest_values, digest.at(2), kAnyTag) &&
           take_decoded(kfo::ASN1_Decode_Octet_String, parts_.messageDigest, digest_values.at(1));
  }

  bool encryption_algorithm() {
    Split algorithm;
    return split(algorithm, signer_info_.at(5)) && take(parts_.digestEncryptionAlgorithm, algorithm.at(1));
  }

  // Position 6 counts the authenticated attributes as element 4, so the signature is found here
  // only when they are present.
  bool signature() {
    return take_decoded(kfo::ASN1_Decode_Octet_String, parts_.signature, signer_info_.at(6));
  }

  static constexpr bool kAnyTag = Split::kAnyTag;

  bool split(Split& split, const DATA_BUFFER* element, bool any_tag = false) {
    return split.of(element, any_tag) || failed(kMalformed);
  }

  // piece.length is the capacity before the copy and the length after it, so it must be set again
  // before another walk: a 32-byte buffer that received 9 bytes would refuse 11 the next time with
  // -2.
  bool take(TS_RESP_PIECE& piece, const DATA_BUFFER* element) {
    if (!element) return failed(kMalformed);
    if (element->length > piece.length) return failed(kTooLong);
    std::copy_n(element->data, element->length, piece.data);
    piece.length = element->length;
    return true;
  }

  // The capacity is compared with the decoded value, not the whole element: a 20-byte digest needs
  // 20 bytes, not 22. The decoded object is released on return, after take has copied from it.
  template <typename Decoder>
  bool take_decoded(Decoder decoder, TS_RESP_PIECE& piece, const DATA_BUFFER* element) {
    Owned<DATA_BUFFER> value;
    if (!element || decoder(element->length, element->data, value.out()) != kfo::kOk)
      return failed(kMalformed);
    return take(piece, &*value);
  }

  // The INTEGER's first content octet: a version of one octet reads right.
  bool take_version(u32* version, const DATA_BUFFER* element) {
    constexpr u32 kFirstContentOctet = 2;
    // 02 01 01 gives 1; an INTEGER without content, 02 00, is refused before the read would pass
    // its end.
    if (!element || element->length <= kFirstContentOctet) return failed(kMalformed);
    *version = element->data[kFirstContentOctet];
    return true;
  }

  bool failed(i32 status) {
    status_ = status;
    return false;
  }

  TS_RESP_PARTS& parts_;
  Split signed_data_, signer_info_;
  i32 status_ = 0;
};

}  // namespace

i32 TS_Walk_Resp(const u8* der, u32 derLen, TS_RESP_PARTS* parts) {
  // The cast only satisfies DATA_BUFFER's non-const pointer; the walk reads through it.
  const DATA_BUFFER answer{derLen, const_cast<u8*>(der)};
  return AnswerWalk(*parts).run(answer);
}

i32 TS_Write_File(const char* name, const u8* data, u32 len) {
  // Readings on other threads write the same files: each writes its own beside them, and puts it in place
  // whole.
  try {
    platform::StagedFile file(name);
    file.write(text_of({data, len}));
    file.close();
    return file.put_in_place() ? 0 : -1;
  } catch (const platform::FileError&) {
    // Only FileError becomes -1; any other exception leaves the function.
    return -1;
  }
}

}  // namespace tsapi
