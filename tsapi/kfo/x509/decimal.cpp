/*
 * Converts between decimal digits and big-endian octets by halving and doubling numbers held one
 * digit per array element. Towards binary, the number is halved until nothing is left and each
 * remainder becomes a bit; towards decimal, the bits are taken from the top, adding one and
 * doubling. The digit steps reverse their input into a work array, so that carries run upwards,
 * and reverse the result back. The functions on terminated strings wrap the counted ones and turn
 * their limit code into 1.
 */
#include "tsapi/kfo/x509/decimal.h"

#include <algorithm>
#include <cstring>

namespace kfo {
namespace {

constexpr u32 kBitsPerOctet = 8;

// Carries each digit of ten or more into the next, least significant digit first, over `count` positions and
// one more for the carry. A digit is at most 19 here, so one carry each suffices. Gives the new count.
u32 carry_through(u32* digits, u32 count) {
  for (u32 at = 0; at < count; ++at) {
    if (digits[at] >= 10) {
      digits[at] -= 10;
      ++digits[at + 1];
    }
  }
  return digits[count] != 0 ? count + 1 : count;
}

}  // namespace

u32 Dec_Add_One(u32* digits, u32 count, u32* newCount) {
  u32 work[kMaxDecimalDigits + 2] = {};
  std::reverse_copy(digits, digits + count, work);
  // With count 0 this one sits in the carry position, and carry_through counts it as the first
  // digit.
  ++work[0];
  *newCount = carry_through(work, count);
  std::reverse_copy(work, work + *newCount, digits);
  return 0;
}

u32 Dec_Double(u32* digits, i32 count, u32* newCount) {
  u32 work[kMaxDecimalDigits + 2] = {};
  const auto length = static_cast<u32>(count);
  std::reverse_copy(digits, digits + length, work);
  for (u32 at = 0; at < length; ++at) work[at] *= 2;
  *newCount = carry_through(work, length);
  std::reverse_copy(work, work + *newCount, digits);
  return 0;
}

u16 Dec_To_Bin(const char* digits, i32 count, u8* out, u32* outLength) {
  if (count > static_cast<i32>(kMaxDecimalDigits)) return kDecimalTooLong;
  u32 number[kMaxDecimalDigits] = {};  // Least significant first.
  u32 length = count > 0 ? static_cast<u32>(count) : 0;
  for (u32 at = 0; at < length; ++at) number[at] = static_cast<u32>(digits[length - 1 - at] - '0') % 10;
  u8 octets[kMaxDecimalDigits] = {};
  u32 bits = 0;
  // Each pass takes the parity as the next bit and halves the number: 300 gives nine bits, stored
  // as 2C 01 and reversed to 01 2C. A text of zeros still makes one pass and gives 00, while an
  // empty one gives no octets.
  while (length > 0) {
    if (number[0] & 1) octets[bits / kBitsPerOctet] |= static_cast<u8>(1 << bits % kBitsPerOctet);
    ++bits;
    u32 remainder = 0;
    for (u32 at = length; at-- > 0;) {
      const u32 value = number[at] + remainder * 10;
      number[at] = value / 2;
      remainder = value % 2;
    }
    while (length > 0 && number[length - 1] == 0) --length;
  }
  const u32 octetCount = (bits + kBitsPerOctet - 1) / kBitsPerOctet;
  std::reverse_copy(octets, octets + octetCount, out);
  *outLength = octetCount;
  return 0;
}

u32 DecStr_To_Bin(const char* text, u8* out, u32* outLength) {
  const size_t length = std::strlen(text);
  if (length > kMaxDecimalDigits) return 1;
  return Dec_To_Bin(text, static_cast<i32>(length), out, outLength) == kDecimalTooLong ? 1 : 0;
}

u16 Bin_To_Dec(const u8* bytes, i32 count, char* out, u32* outLength) {
  if (count > static_cast<i32>(kMaxDecimalOctets)) return kDecimalTooLong;
  const u32 octets = count > 0 ? static_cast<u32>(count) : 0;
  // Two spare places, because one round can add a digit in each of its two steps before the length
  // is checked.
  u32 digits[kMaxDecimalDigits + 2] = {};
  u32 length = 0;
  for (u32 bit = octets * kBitsPerOctet; bit-- > 0;) {
    const u8 octet = bytes[octets - 1 - bit / kBitsPerOctet];
    if (octet >> bit % kBitsPerOctet & 1) Dec_Add_One(digits, length, &length);
    // The last bit is not followed by a doubling: 101 goes 1, 2, 4, 5.
    if (bit > 0 && length > 0) Dec_Double(digits, static_cast<i32>(length), &length);
    // Past 128 digits the value does not fit the arrays.
    if (length > kMaxDecimalDigits) return kDecimalTooLong;
  }
  for (u32 at = 0; at < length; ++at) out[at] = static_cast<char>('0' + digits[at]);
  *outLength = length;
  return 0;
}

u32 Bin_To_DecStr(const u8* bytes, i32 count, char* out) {
  u32 length = 0;
  if (Bin_To_Dec(bytes, count, out, &length) == kDecimalTooLong) return 1;
  out[length] = '\0';
  return 0;
}

}  // namespace kfo
