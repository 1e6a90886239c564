#include "tsapi/kfo/asn1/der_layout.h"

#include <bit>

namespace kfo {
namespace {

// Set in the first length octet, it says that the other bits count the length octets that follow.
constexpr u8 kLongForm = 0x80;

}  // namespace

u32 ASN1_Get_Length_Size(u32 length) {
  return length < kLongForm ? 1 : 1 + (static_cast<u32>(std::bit_width(length)) + 7) / 8;
}

u8* write_header(u8 identifier, u32 length, u8* out) {
  u32 octets = ASN1_Get_Length_Size(length) - 1;
  *out++ = identifier;
  *out++ = static_cast<u8>(octets == 0 ? length : kLongForm | octets);
  while (octets-- > 0) *out++ = static_cast<u8>(length >> (8 * octets));
  return out;
}

Element read_element(Bytes input) {
  if (input.size() < 2) return {Element::kPastTheEnd};
  const bool long_form = input[1] >= kLongForm;
  const size_t octets = long_form ? input[1] - kLongForm : 0;
  if (octets > kMaxLengthOctets) return {Element::kTooManyLengthOctets, long_form};
  const size_t header_size = 2 + octets;
  if (header_size > input.size()) return {Element::kPastTheEnd, long_form};

  u32 length = long_form ? 0 : input[1];
  for (const u8 octet : input.subspan(2, octets)) length = length << 8 | octet;
  if (length > input.size() - header_size) return {Element::kPastTheEnd, long_form};
  return {Element::kNone, long_form, input.first(header_size + length), input.subspan(header_size, length)};
}

}  // namespace kfo
