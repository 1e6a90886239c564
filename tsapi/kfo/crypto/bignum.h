// Multi-precision arithmetic for RSA, the prime search and Diffie-Hellman, and the core's memory routines.
//
// A number is an array of 32-bit digits, least significant first, with no sign and no stored length: every
// routine takes the digit count of its arrays. An ordinary number has at most 33 digits (a 1,024-bit modulus
// and one for carries), a product twice that. An output may be the same array as an input of its length.
//
// Nothing here allocates, fails or reports: the callers keep to the limits. Division by zero leaves the
// outputs as they were, shifts of 32 bits or more write nothing, and byte strings that are longer or shorter
// than the digits lose their leading bytes or get leading zeros. Every temporary is wiped before a return.
#pragma once

#include "platform/types.h"

namespace kfo {

using Digit = u32;

inline constexpr u32 kDigitBits = 32;
inline constexpr u32 kMaxDigits = 33;
inline constexpr u32 kMaxProductDigits = 2 * kMaxDigits;

using Number = Digit[kMaxDigits];
using Product = Digit[kMaxProductDigits];

// a = the big-endian byte string b of len bytes.
void BigNum_Decode(Digit* a, u32 digits, const u8* b, u32 len);
// a = b as a big-endian byte string of exactly len bytes.
void BigNum_Encode(u8* a, u32 len, const Digit* b, u32 digits);

void BigNum_Assign(Digit* a, const Digit* b, u32 digits);
void BigNum_AssignZero(Digit* a, u32 digits);
// a = 2 to the power b, or 0 when that does not fit.
void BigNum_Assign2Exp(Digit* a, u32 b, u32 digits);

// a = b + c and b - c; they return the carry and the borrow out of the top digit.
Digit BigNum_Add(Digit* a, const Digit* b, const Digit* c, u32 digits);
Digit BigNum_Sub(Digit* a, const Digit* b, const Digit* c, u32 digits);
// a (2 x digits) = b x c.
void BigNum_Mult(Digit* a, const Digit* b, const Digit* c, u32 digits);
// Shift by c < 32 bits; they return the bits shifted out, at the low or the high end of the digit.
Digit BigNum_LShift(Digit* a, const Digit* b, u32 c, u32 digits);
Digit BigNum_RShift(Digit* a, const Digit* b, u32 c, u32 digits);
// a = c div d (cDigits), b = c mod d (dDigits). cDigits at most 66.
void BigNum_Div(Digit* a, Digit* b, const Digit* c, u32 cDigits, const Digit* d, u32 dDigits);
// a (cDigits) = b mod c.
void BigNum_Mod(Digit* a, const Digit* b, u32 bDigits, const Digit* c, u32 cDigits);
void BigNum_ModMult(Digit* a, const Digit* b, const Digit* c, const Digit* d, u32 digits);
// a = b to the power c, mod d. An exponent of 0 gives 1, also modulo 1.
void BigNum_ModExp(Digit* a, const Digit* b, const Digit* c, u32 cDigits, const Digit* d, u32 dDigits);
// a = b to the power -1, mod c, for b and c relatively prime.
void BigNum_ModInv(Digit* a, const Digit* b, const Digit* c, u32 digits);
void BigNum_Gcd(Digit* a, const Digit* b, const Digit* c, u32 digits);

// 1, 0 or -1.
i32 BigNum_Cmp(const Digit* a, const Digit* b, u32 digits);
// 1 when a is 0.
i32 BigNum_Zero(const Digit* a, u32 digits);
u32 BigNum_Bits(const Digit* a, u32 digits);
u32 BigNum_Digits(const Digit* a, u32 digits);

// a = b + c x d and b - c x d; they return the carry or borrow digit.
Digit BigNum_AddDigitMult(Digit* a, const Digit* b, Digit c, const Digit* d, u32 digits);
Digit BigNum_SubDigitMult(Digit* a, const Digit* b, Digit c, const Digit* d, u32 digits);
u32 BigNum_DigitBits(Digit a);
// a (two digits, low first) = b x c.
void BigNum_DigitMult(Digit a[2], Digit b, Digit c);
// a = (b[1] x 2^32 + b[0]) div c, for a c whose top bit is set and b[1] < c.
void BigNum_DigitDiv(Digit* a, const Digit b[2], Digit c);

// Plain byte loops that do nothing for a length of 0. Mem_Set is not dropped by the optimiser.
void Mem_Set(void* p, int value, u32 len);
void Mem_Copy(void* dst, const void* src, u32 len);
int Mem_Compare(const void* p, const void* q, u32 len);

}  // namespace kfo
