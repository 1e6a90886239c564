// The stepping through nested elements that the time-stamp readers share: one element split into the
// elements of its content, reached by position, and the value of an OCTET STRING among them.
#pragma once

#include <algorithm>
#include <utility>

#include "tsapi/kfo/asn1/der.h"
#include "tsapi/kfo/asn1/owned.h"

namespace tsapi {

inline constexpr u8 kSequenceTag = 0x30;

// The elements of one SEQUENCE, as copies, counted from 1.
class Split {
 public:
  static constexpr bool kAnyTag = true;

  // Requires a SEQUENCE that the element fills exactly. With `any_tag` its first byte is read as SEQUENCE,
  // in a copy, whatever it is.
  bool of(const kfo::DATA_BUFFER* element, bool any_tag = false) {
    if (!element || element->length == 0) return false;
    if (!any_tag || element->data[0] == kSequenceTag) {
      return kfo::ASN1_Decode_Sequence(element->length, element->data, list_.out()) == kfo::kOk;
    }
    kfo::Owned<kfo::DATA_BUFFER> copy;
    if (kfo::copy_DATA_BUFFER(copy.out(), element->length, element->data) != kfo::kOk) return false;
    copy->data[0] = kSequenceTag;
    return kfo::ASN1_Decode_Sequence(copy->length, copy->data, list_.out()) == kfo::kOk;
  }

  bool of(Bytes der, bool any_tag = false) {
    const kfo::DATA_BUFFER element{size32(der), const_cast<u8*>(der.data())};
    return of(&element, any_tag);
  }

  // Null if there are fewer elements.
  kfo::DATA_BUFFER* at(u32 position) const {
    kfo::ASN1_SEQUENCE* node = *list_;
    while (node && --position > 0) node = node->next;
    return node ? &node->item : nullptr;
  }

  kfo::DATA_BUFFER* last() const {
    kfo::ASN1_SEQUENCE* node = *list_;
    while (node && node->next) node = node->next;
    return node ? &node->item : nullptr;
  }

  kfo::ASN1_SEQUENCE* first() const { return *list_; }

 private:
  kfo::Owned<kfo::ASN1_SEQUENCE*> list_;
};

// The value of an OCTET STRING, into a caller's buffer: 0, -2 when longer than *outLen, -1 if it is none.
inline i32 take_octets(const kfo::DATA_BUFFER* element, u8* out, i32* outLen) {
  kfo::Owned<kfo::DATA_BUFFER> value;
  if (!element || kfo::ASN1_Decode_Octet_String(element->length, element->data, value.out()) != kfo::kOk)
    return -1;
  if (std::cmp_greater(value->length, *outLen)) return -2;
  std::copy_n(value->data, value->length, out);
  *outLen = static_cast<i32>(value->length);
  return 0;
}

}  // namespace tsapi
