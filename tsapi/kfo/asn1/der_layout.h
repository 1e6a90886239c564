// The layout of one DER element: an identifier octet, a length field and the content.
//
// This is the only place that reads or writes a length field. It allocates nothing and logs nothing.
#pragma once

#include "platform/types.h"

namespace kfo {

namespace tag {

inline constexpr u8 kBoolean = 0x01;
inline constexpr u8 kInteger = 0x02;
inline constexpr u8 kBitString = 0x03;
inline constexpr u8 kOctetString = 0x04;
inline constexpr u8 kObject = 0x06;
inline constexpr u8 kPrintableString = 0x13;
inline constexpr u8 kT61String = 0x14;
inline constexpr u8 kIa5String = 0x16;
inline constexpr u8 kUtcTime = 0x17;
inline constexpr u8 kGeneralizedTime = 0x18;
inline constexpr u8 kBmpString = 0x1E;
inline constexpr u8 kSequence = 0x30;
inline constexpr u8 kSet = 0x31;

inline constexpr u8 kContextBit = 0x80;
inline constexpr u8 kConstructedBit = 0x20;
inline constexpr u8 kNumberMask = 0x1F;

// [number], constructed.
constexpr u8 context(u32 number) { return static_cast<u8>(kContextBit | kConstructedBit | number); }

}  // namespace tag

inline constexpr u32 kMaxLengthOctets = 4;
inline constexpr u32 kMaxHeaderSize = 2 + kMaxLengthOctets;

// The size, 1 to 5, of the shortest length field for a content of that length.
u32 ASN1_Get_Length_Size(u32 length);

// Writes the identifier and the shortest length field, and returns their end.
u8* write_header(u8 identifier, u32 length, u8* out);

struct Element {
  enum Fault { kNone, kTooManyLengthOctets, kPastTheEnd };

  Fault fault = kNone;
  bool long_form = false;
  // Without a fault, both lie inside the input.
  Bytes whole = {};
  Bytes content = {};
};

// The element that `input` begins with, whatever its tag.
Element read_element(Bytes input);

}  // namespace kfo
