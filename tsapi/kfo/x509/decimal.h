// Serial numbers as people read them: decimal digit texts to unsigned big-endian bytes and back, by
// schoolbook arithmetic on arrays of decimal digits.
//
// Limits: 128 digits in and out, 128 octets in. A produced byte string is minimal (00 for the value 0); a
// produced text has no leading zeros, and the value 0 gives the empty text. Characters other than digits are
// outside the format.
#pragma once

#include "platform/types.h"

namespace kfo {

inline constexpr u32 kMaxDecimalDigits = 128;
inline constexpr u32 kMaxDecimalOctets = 128;
inline constexpr u16 kDecimalTooLong = 0xFFFF;

// out has room for 54 octets.
u16 Dec_To_Bin(const char* digits, i32 count, u8* out, u32* outLength);
u32 DecStr_To_Bin(const char* text, u8* out, u32* outLength);
// out is not NUL-terminated. A value of more than 128 digits gives kDecimalTooLong.
u16 Bin_To_Dec(const u8* bytes, i32 count, char* out, u32* outLength);
// out has room for 129 bytes.
u32 Bin_To_DecStr(const u8* bytes, i32 count, char* out);
// Most significant digit first, in place; the array has room for one digit more.
u32 Dec_Add_One(u32* digits, u32 count, u32* newCount);
u32 Dec_Double(u32* digits, i32 count, u32* newCount);

}  // namespace kfo
