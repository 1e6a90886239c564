/*
 * Implements unsigned arithmetic on arrays of digits, from byte conversion up to modular powers
 * and inverses. The routines that take one digit as a factor carry the rest: multiplication adds
 * one row of digits at a time and division subtracts such rows. The modular routines are built on
 * those two, except that powers go to Modulus. Multiplication and division work on Secret locals,
 * so an output may share its array with an input. No state is kept between calls.
 */
#include "tsapi/kfo/crypto/bignum.h"

#include <cstring>

#include "tsapi/kfo/crypto/montgomery.h"
#include "tsapi/kfo/crypto/wipe.h"

namespace kfo {
namespace {

// The extra digit takes the bits that normalising in BigNum_Div shifts out of the top of a
// 66-digit dividend.
constexpr u32 kDividendRoom = kMaxProductDigits + 1;

Digit low(u64 value) { return static_cast<Digit>(value); }
Digit high(u64 value) { return static_cast<Digit>(value >> kDigitBits); }

}  // namespace

// Takes bytes from the end of the string, four to a digit, until the bytes or the digits run out.
// The bytes 01 02 03 04 05 become the digits 0x02030405 and 0x00000001.
void BigNum_Decode(Digit* a, u32 digits, const u8* b, u32 len) {
  u32 i = 0;
  for (u32 j = len; i < digits && j > 0; ++i) {
    Digit digit = 0;
    for (u32 shift = 0; j > 0 && shift < kDigitBits; shift += 8) digit |= Digit{b[--j]} << shift;
    a[i] = digit;
  }
  for (; i < digits; ++i) a[i] = 0;
}

void BigNum_Encode(u8* a, u32 len, const Digit* b, u32 digits) {
  u32 j = len;
  for (u32 i = 0; i < digits && j > 0; ++i) {
    for (u32 shift = 0; j > 0 && shift < kDigitBits; shift += 8) a[--j] = static_cast<u8>(b[i] >> shift);
  }
  while (j > 0) a[--j] = 0;
}

void BigNum_Assign(Digit* a, const Digit* b, u32 digits) {
  if (digits != 0) std::memmove(a, b, digits * sizeof(Digit));
}

void BigNum_AssignZero(Digit* a, u32 digits) {
  for (u32 i = 0; i < digits; ++i) a[i] = 0;
}

void BigNum_Assign2Exp(Digit* a, u32 b, u32 digits) {
  BigNum_AssignZero(a, digits);
  // With two digits, b = 40 sets bit 8 of a[1], while b = 64 lies beyond the top and leaves the
  // zeros.
  if (b < kDigitBits * digits) a[b / kDigitBits] = Digit{1} << (b % kDigitBits);
}

Digit BigNum_Add(Digit* a, const Digit* b, const Digit* c, u32 digits) {
  u64 carry = 0;
  for (u32 i = 0; i < digits; ++i) {
    const u64 sum = u64{b[i]} + c[i] + carry;
    a[i] = low(sum);
    carry = high(sum);
  }
  return static_cast<Digit>(carry);
}

Digit BigNum_Sub(Digit* a, const Digit* b, const Digit* c, u32 digits) {
  Digit borrow = 0;
  for (u32 i = 0; i < digits; ++i) {
    const u64 difference = u64{b[i]} - c[i] - borrow;
    a[i] = low(difference);
    // A negative difference wraps in 64 bits, so its high half is non-zero just when the digit has
    // to borrow: 0 - 1 gives the digit 0xFFFFFFFF and a borrow of 1.
    borrow = high(difference) != 0 ? 1 : 0;
  }
  return borrow;
}

void BigNum_Mult(Digit* a, const Digit* b, const Digit* c, u32 digits) {
  Secret<Product> t;
  // Leading zeros of both factors are skipped. Row i puts its carry in digit i + cDigits, which no
  // earlier row has reached.
  const u32 bDigits = BigNum_Digits(b, digits), cDigits = BigNum_Digits(c, digits);
  for (u32 i = 0; i < bDigits; ++i)
    (*t)[i + cDigits] += BigNum_AddDigitMult(*t + i, *t + i, b[i], c, cDigits);
  BigNum_Assign(a, *t, 2 * digits);
}

Digit BigNum_LShift(Digit* a, const Digit* b, u32 c, u32 digits) {
  if (c >= kDigitBits) return 0;
  Digit carry = 0;
  for (u32 i = 0; i < digits; ++i) {
    const Digit digit = b[i];
    a[i] = digit << c | carry;
    // Shifting a 32-bit digit by 32 is undefined in C++, hence the separate case for c = 0.
    carry = c != 0 ? digit >> (kDigitBits - c) : 0;
  }
  return carry;
}

Digit BigNum_RShift(Digit* a, const Digit* b, u32 c, u32 digits) {
  if (c >= kDigitBits) return 0;
  Digit carry = 0;
  // Runs from the top down, because the bits that a digit loses belong to the one below it.
  for (u32 i = digits; i-- > 0;) {
    const Digit digit = b[i];
    a[i] = digit >> c | carry;
    carry = c != 0 ? digit << (kDigitBits - c) : 0;
  }
  return carry;
}

// Schoolbook long division on a divisor shifted until its top bit is set. Each quotient digit is first
// estimated from below, with the divisor's top digit plus one, and then raised while the remainder allows.
void BigNum_Div(Digit* a, Digit* b, const Digit* c, u32 cDigits, const Digit* d, u32 dDigits) {
  const u32 ddDigits = BigNum_Digits(d, dDigits);
  if (ddDigits == 0) return;
  // Normalising brings the divisor's top digit to 0x80000000 or more, which keeps the estimates
  // close to the true quotient digits.
  const u32 shift = kDigitBits - BigNum_DigitBits(d[ddDigits - 1]);
  Secret<Digit[kDividendRoom]> cc;
  Secret<Number> dd;
  (*cc)[cDigits] = BigNum_LShift(*cc, c, shift, cDigits);
  BigNum_LShift(*dd, d, shift, ddDigits);
  const Digit t = (*dd)[ddDigits - 1];

  BigNum_AssignZero(a, cDigits);
  for (u32 i = cDigits + 1; i-- > ddDigits;) {
    Digit* const window = *cc + (i - ddDigits);
    Digit ai = 0;
    if (t == 0xFFFFFFFF) {
      // Here t + 1 would wrap to 0. Dividing by 2^32 instead means taking the window's upper digit
      // as it is.
      ai = window[ddDigits];
    } else {
      // What is left of the dividend stays below the divisor from step to step, so the window's
      // top digit is at most t and the quotient fits one digit.
      BigNum_DigitDiv(&ai, window + ddDigits - 1, t + 1);
    }
    window[ddDigits] -= BigNum_SubDigitMult(window, window, ai, *dd, ddDigits);
    // Makes up for the low estimate. For 6 div 2 the shift is 30, the estimate 0x180000000 div
    // 0x80000001 is 2, and the remainder 0x80000000 still holds the divisor once, so the digit
    // becomes 3.
    while (window[ddDigits] != 0 || BigNum_Cmp(window, *dd, ddDigits) >= 0) {
      ++ai;
      window[ddDigits] -= BigNum_Sub(window, window, *dd, ddDigits);
    }
    a[i - ddDigits] = ai;
  }
  BigNum_AssignZero(b, dDigits);
  // The remainder was scaled along with the dividend, so it is shifted back.
  BigNum_RShift(b, *cc, shift, ddDigits);
}

void BigNum_Mod(Digit* a, const Digit* b, u32 bDigits, const Digit* c, u32 cDigits) {
  Secret<Digit[kDividendRoom]> quotient;
  BigNum_Div(*quotient, a, b, bDigits, c, cDigits);
}

void BigNum_ModMult(Digit* a, const Digit* b, const Digit* c, const Digit* d, u32 digits) {
  Secret<Product> t;
  BigNum_Mult(*t, b, c, digits);
  BigNum_Mod(a, *t, 2 * digits, d, digits);
}

void BigNum_ModExp(Digit* a, const Digit* b, const Digit* c, u32 cDigits, const Digit* d, u32 dDigits) {
  if (BigNum_Zero(c, cDigits) || BigNum_Zero(d, dDigits)) {
    BigNum_AssignZero(a, dDigits);
    a[0] = 1;
    return;
  }
  const Modulus modulus(d, dDigits);
  modulus.power(a, b, c, cDigits);
}

// The extended Euclidean algorithm, with the sign of the cofactor kept apart so that no number is negative.
void BigNum_ModInv(Digit* a, const Digit* b, const Digit* c, u32 digits) {
  Secret<Number> q, kt, rt, k0, k1, r0, r1;
  Secret<Product> w;
  (*k0)[0] = 1;
  BigNum_Assign(*r0, b, digits);
  BigNum_Assign(*r1, c, digits);
  bool negative = false;
  while (!BigNum_Zero(*r1, digits)) {
    BigNum_Div(*q, *rt, *r0, digits, *r1, digits);
    BigNum_Mult(*w, *q, *k1, digits);
    // The cofactors alternate in sign, so the recurrence's subtraction becomes an addition of
    // magnitudes, and `negative` records the sign of k0.
    BigNum_Add(*kt, *k0, *w, digits);
    BigNum_Assign(*k0, *k1, digits);
    BigNum_Assign(*k1, *kt, digits);
    BigNum_Assign(*r0, *r1, digits);
    BigNum_Assign(*r1, *rt, digits);
    negative = !negative;
  }
  // A negative cofactor is brought into range by adding the modulus. For b = 3 and c = 7 the
  // quotients 0, 2 and 3 leave k0 = 2 and negative, so a = 7 - 2 = 5, and 3 x 5 = 15 is 1 mod 7.
  if (negative) {
    BigNum_Sub(a, c, *k0, digits);
  } else {
    BigNum_Assign(a, *k0, digits);
  }
}

void BigNum_Gcd(Digit* a, const Digit* b, const Digit* c, u32 digits) {
  Secret<Number> t, u, v;
  BigNum_Assign(*u, b, digits);
  BigNum_Assign(*v, c, digits);
  // If b is below c, the first step only exchanges them: 12 and 18 become 18 and 12, then 12 and
  // 6, then 6 and 0. With c = 0 the result is b.
  while (!BigNum_Zero(*v, digits)) {
    BigNum_Mod(*t, *u, digits, *v, digits);
    BigNum_Assign(*u, *v, digits);
    BigNum_Assign(*v, *t, digits);
  }
  BigNum_Assign(a, *u, digits);
}

i32 BigNum_Cmp(const Digit* a, const Digit* b, u32 digits) {
  for (u32 i = digits; i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

i32 BigNum_Zero(const Digit* a, u32 digits) { return BigNum_Digits(a, digits) == 0 ? 1 : 0; }

u32 BigNum_Bits(const Digit* a, u32 digits) {
  const u32 significant = BigNum_Digits(a, digits);
  return significant == 0 ? 0 : kDigitBits * (significant - 1) + BigNum_DigitBits(a[significant - 1]);
}

u32 BigNum_Digits(const Digit* a, u32 digits) {
  while (digits > 0 && a[digits - 1] == 0) --digits;
  return digits;
}

Digit BigNum_AddDigitMult(Digit* a, const Digit* b, Digit c, const Digit* d, u32 digits) {
  if (c == 0) return 0;
  u64 carry = 0;
  for (u32 i = 0; i < digits; ++i) {
    // The sum cannot overflow: the largest digits give (2^32 - 1)^2 + 2 x (2^32 - 1), which is
    // exactly 2^64 - 1.
    const u64 sum = u64{b[i]} + u64{c} * d[i] + carry;
    a[i] = low(sum);
    carry = high(sum);
  }
  return static_cast<Digit>(carry);
}

Digit BigNum_SubDigitMult(Digit* a, const Digit* b, Digit c, const Digit* d, u32 digits) {
  if (c == 0) return 0;
  Digit borrow = 0;
  for (u32 i = 0; i < digits; ++i) {
    const u64 taken = u64{c} * d[i] + borrow;
    // Read before a[i] is written, since a may be b and the borrow below compares the old digit.
    const Digit digit = b[i];
    a[i] = digit - low(taken);
    borrow = high(taken) + (digit < low(taken) ? 1 : 0);
  }
  return borrow;
}

u32 BigNum_DigitBits(Digit a) {
  u32 bits = 0;
  for (; a != 0 && bits < kDigitBits; a >>= 1) ++bits;
  return bits;
}

void BigNum_DigitMult(Digit a[2], Digit b, Digit c) {
  const u64 product = u64{b} * c;
  a[0] = low(product);
  a[1] = high(product);
}

void BigNum_DigitDiv(Digit* a, const Digit b[2], Digit c) {
  *a = static_cast<Digit>((u64{b[1]} << kDigitBits | b[0]) / c);
}

void Mem_Set(void* p, int value, u32 len) {
  if (value == 0) return wipe(p, len);
  if (len != 0) std::memset(p, value, len);
}

void Mem_Copy(void* dst, const void* src, u32 len) {
  if (len != 0) std::memcpy(dst, src, len);
}

int Mem_Compare(const void* p, const void* q, u32 len) { return len == 0 ? 0 : std::memcmp(p, q, len); }

}  // namespace kfo
