#include "tsapi/kfo/crypto/montgomery.h"

#include "tsapi/kfo/crypto/wipe.h"

namespace kfo {
namespace {

constexpr u32 kWindowBits = 4;
constexpr u32 kTableSize = 1 << kWindowBits;

// -1 / m mod 2^32 by Newton's iteration, which doubles the correct low bits each time: an odd m is its own
// inverse modulo 8.
Digit negated_inverse(Digit m) {
  Digit x = m;
  for (int i = 0; i < 4; ++i) x *= 2 - m * x;
  return 0 - x;
}

u32 window_at(const Digit* c, u32 window) {
  const u32 bit = window * kWindowBits;
  return c[bit / kDigitBits] >> (bit % kDigitBits) & (kTableSize - 1);
}

// a = table[index], reading every entry alike so that the index leaves no trace in the cache.
void select(Digit* a, const Number (&table)[kTableSize], u32 index, u32 digits) {
  BigNum_AssignZero(a, digits);
  for (u32 entry = 0; entry < kTableSize; ++entry) {
    const Digit mask = 0 - static_cast<Digit>(entry == index);
    for (u32 i = 0; i < digits; ++i) a[i] |= table[entry][i] & mask;
  }
}

}  // namespace

Modulus::Modulus(const Digit* m, u32 digits)
    : m_(m), digits_(digits), significant_(BigNum_Digits(m, digits)), odd_((m[0] & 1) != 0) {
  if (odd_) inverse_ = negated_inverse(m[0]);
}

// Coarsely integrated operand scanning: one pass adds b[i] x c and a multiple of m that clears the low digit,
// then drops that digit. The sum stays below 2m, so one subtraction at the end reduces it.
void Modulus::multiply(Digit* a, const Digit* b, const Digit* c) const {
  if (!odd_) return BigNum_ModMult(a, b, c, m_, digits_);
  const u32 n = significant_;
  Secret<Digit[kMaxDigits + 2]> sum;
  Digit* const t = *sum;
  for (u32 i = 0; i < n; ++i) {
    u64 carry = 0;
    for (u32 j = 0; j < n; ++j) {
      const u64 digit = t[j] + u64{b[i]} * c[j] + carry;
      t[j] = static_cast<Digit>(digit);
      carry = digit >> kDigitBits;
    }
    u64 top = t[n] + carry;
    t[n] = static_cast<Digit>(top);
    t[n + 1] = static_cast<Digit>(top >> kDigitBits);

    const Digit q = t[0] * inverse_;
    carry = (t[0] + u64{q} * m_[0]) >> kDigitBits;
    for (u32 j = 1; j < n; ++j) {
      const u64 digit = t[j] + u64{q} * m_[j] + carry;
      t[j - 1] = static_cast<Digit>(digit);
      carry = digit >> kDigitBits;
    }
    top = t[n] + carry;
    t[n - 1] = static_cast<Digit>(top);
    t[n] = t[n + 1] + static_cast<Digit>(top >> kDigitBits);
  }
  if (t[n] != 0 || BigNum_Cmp(t, m_, n) >= 0) BigNum_Sub(t, t, m_, n);
  BigNum_AssignZero(a, digits_);
  BigNum_Assign(a, t, n);
}

// x R mod m is x shifted up by n digits and divided.
void Modulus::enter(Digit* a, const Digit* b) const {
  if (!odd_) return BigNum_Assign(a, b, digits_);
  Secret<Product> shifted;
  BigNum_Assign(*shifted + significant_, b, significant_);
  BigNum_Mod(a, *shifted, 2 * significant_, m_, digits_);
}

// Multiplying by a plain 1 divides by R.
void Modulus::leave(Digit* a, const Digit* b) const {
  if (!odd_) return BigNum_Assign(a, b, digits_);
  Secret<Number> one;
  (*one)[0] = 1;
  multiply(a, b, *one);
}

void Modulus::power(Digit* a, const Digit* b, const Digit* c, u32 cDigits) const {
  Secret<Number[kTableSize]> table;
  Secret<Number> base, t, factor;
  (*base)[0] = 1;
  enter((*table)[0], *base);
  BigNum_Mod(*base, b, digits_, m_, digits_);
  enter((*table)[1], *base);
  for (u32 i = 2; i < kTableSize; ++i) multiply((*table)[i], (*table)[i - 1], (*table)[1]);

  const u32 windows = (BigNum_Bits(c, cDigits) + kWindowBits - 1) / kWindowBits;
  select(*t, *table, window_at(c, windows - 1), digits_);
  for (u32 window = windows - 1; window-- > 0;) {
    for (u32 i = 0; i < kWindowBits; ++i) multiply(*t, *t, *t);
    select(*factor, *table, window_at(c, window), digits_);
    multiply(*t, *t, *factor);
  }
  leave(a, *t);
}

}  // namespace kfo
