#include "tsapi/kfo/crypto/montgomery.h"

#include "tsapi/kfo/crypto/wipe.h"

namespace kfo {
namespace {

constexpr u32 kWindowBits = 4;
constexpr u32 kTableSize = 1 << kWindowBits;
// Exponents up to this length are public ones in practice, and not worth a table.
constexpr u32 kShortExponentBits = 64;

using WideLimbs = Limb[2 * kMaxLimbs + 1];

Limb low(WideLimb value) { return static_cast<Limb>(value); }
Limb high(WideLimb value) { return static_cast<Limb>(value >> kLimbBits); }

// -1 / m mod 2^kLimbBits by Newton's iteration, which doubles the correct low bits each time: an odd m is its
// own inverse modulo 8.
Limb negated_inverse(Limb m) {
  Limb x = m;
  for (int i = 0; i < 5; ++i) x *= 2 - m * x;
  return 0 - x;
}

void to_limbs(Limb* a, u32 limbs, const Digit* b, u32 digits) {
  for (u32 i = 0; i < limbs; ++i) {
    Limb limb = 0;
    for (u32 j = 0; j < kDigitsPerLimb; ++j) {
      const u32 digit = i * kDigitsPerLimb + j;
      if (digit < digits) limb |= Limb{b[digit]} << (kDigitBits * j);
    }
    a[i] = limb;
  }
}

void to_digits(Digit* a, u32 digits, const Limb* b, u32 limbs) {
  for (u32 i = 0; i < digits; ++i) {
    const u32 limb = i / kDigitsPerLimb;
    a[i] = limb < limbs ? static_cast<Digit>(b[limb] >> (kDigitBits * (i % kDigitsPerLimb))) : 0;
  }
}

// a += c x d over n limbs; returns the carry limb.
Limb add_multiple(Limb* a, Limb c, const Limb* d, u32 n) {
  Limb carry = 0;
  for (u32 i = 0; i < n; ++i) {
    const WideLimb sum = WideLimb{a[i]} + WideLimb{c} * d[i] + carry;
    a[i] = low(sum);
    carry = high(sum);
  }
  return carry;
}

bool at_least(const Limb* a, const Limb* b, u32 n) {
  for (u32 i = n; i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return true;
}

void subtract(Limb* a, const Limb* b, u32 n) {
  Limb borrow = 0;
  for (u32 i = 0; i < n; ++i) {
    const WideLimb difference = WideLimb{a[i]} - b[i] - borrow;
    a[i] = low(difference);
    borrow = high(difference) != 0 ? 1 : 0;
  }
}

u32 window_at(const Digit* c, u32 window) {
  const u32 bit = window * kWindowBits;
  return c[bit / kDigitBits] >> (bit % kDigitBits) & (kTableSize - 1);
}

bool bit_at(const Digit* c, u32 bit) { return (c[bit / kDigitBits] >> (bit % kDigitBits) & 1) != 0; }

// a = table[index], reading every entry alike so that the index leaves no trace in the cache.
template <typename Word, size_t kWords>
void select(Word* a, const Word (&table)[kTableSize][kWords], u32 index, u32 n) {
  for (u32 i = 0; i < n; ++i) a[i] = 0;
  for (u32 entry = 0; entry < kTableSize; ++entry) {
    const Word mask = 0 - static_cast<Word>(entry == index);
    for (u32 i = 0; i < n; ++i) a[i] |= table[entry][i] & mask;
  }
}

}  // namespace

Modulus::Modulus(const Digit* m, u32 digits) : m_(m), digits_(digits), odd_((m[0] & 1) != 0) {
  if (!odd_) return;
  const u32 n = BigNum_Digits(m, digits);
  limbs_ = (n + kDigitsPerLimb - 1) / kDigitsPerLimb;
  to_limbs(modulus_, limbs_, m, n);
  inverse_ = negated_inverse(modulus_[0]);

  // R mod m by division, then its square.
  Secret<Product> r;
  Secret<Number> reduced;
  const u32 rDigits = limbs_ * kDigitsPerLimb;
  BigNum_Assign2Exp(*r, rDigits * kDigitBits, rDigits + 1);
  BigNum_Mod(*reduced, *r, rDigits + 1, m, n);
  BigNum_ModMult(*reduced, *reduced, *reduced, m, n);
  to_limbs(r_squared_, limbs_, *reduced, n);
}

// Its copy of the modulus (a prime, in the private-key operation) and the inverse are as secret as R^2.
Modulus::~Modulus() { wipe(this, sizeof *this); }

void Modulus::multiply(Limb* a, const Limb* b, const Limb* c) const {
  const u32 n = limbs_;
  Secret<WideLimbs> t;
  for (u32 i = 0; i < n; ++i) (*t)[i + n] = add_multiple(*t + i, b[i], c, n);
  reduce(a, *t);
}

// Each product of two different limbs once, doubled, and then the squares of the limbs: about half the
// multiplications of a product.
void Modulus::square(Limb* a, const Limb* b) const {
  const u32 n = limbs_;
  Secret<WideLimbs> sum;
  Limb* const t = *sum;
  for (u32 i = 0; i + 1 < n; ++i) t[i + n] = add_multiple(t + 2 * i + 1, b[i], b + i + 1, n - i - 1);
  Limb carry = 0;
  for (u32 i = 0; i < 2 * n; ++i) {
    const Limb limb = t[i];
    t[i] = limb << 1 | carry;
    carry = limb >> (kLimbBits - 1);
  }
  carry = 0;
  for (u32 i = 0; i < n; ++i) {
    const WideLimb lower = WideLimb{t[2 * i]} + WideLimb{b[i]} * b[i] + carry;
    t[2 * i] = low(lower);
    const WideLimb upper = WideLimb{t[2 * i + 1]} + high(lower);
    t[2 * i + 1] = low(upper);
    carry = high(upper);
  }
  reduce(a, t);
}

// Each step adds the multiple of m that clears the lowest limb left. The sum stays below 2m, so one
// subtraction at the end reduces it.
void Modulus::reduce(Limb* a, Limb* t) const {
  const u32 n = limbs_;
  Limb top = 0;  // The carry out of the limb that the last step reached.
  for (u32 i = 0; i < n; ++i) {
    const WideLimb sum = WideLimb{t[i + n]} + add_multiple(t + i, t[i] * inverse_, modulus_, n) + top;
    t[i + n] = low(sum);
    top = high(sum);
  }
  Limb* const result = t + n;
  if (top != 0 || at_least(result, modulus_, n)) subtract(result, modulus_, n);
  for (u32 i = 0; i < n; ++i) a[i] = result[i];
}

void Modulus::power(Digit* a, const Digit* b, const Digit* c, u32 cDigits) const {
  const u32 bits = BigNum_Bits(c, cDigits);
  Secret<Number> reduced;
  BigNum_Mod(*reduced, b, digits_, m_, digits_);
  if (!odd_) return power_by_division(a, *reduced, c, bits);

  Secret<Limbs> base, t;
  to_limbs(*base, limbs_, *reduced, digits_);
  multiply(*base, *base, r_squared_);
  if (bits > kShortExponentBits) {
    power_by_windows(*t, *base, c, bits);
  } else {
    for (u32 i = 0; i < limbs_; ++i) (*t)[i] = (*base)[i];
    for (u32 bit = bits - 1; bit-- > 0;) {
      square(*t, *t);
      if (bit_at(c, bit)) multiply(*t, *t, *base);
    }
  }
  Secret<Limbs> one;
  (*one)[0] = 1;
  multiply(*t, *t, *one);
  to_digits(a, digits_, *t, limbs_);
}

void Modulus::power_by_windows(Limb* t, const Limb* base, const Digit* c, u32 bits) const {
  Secret<Limbs[kTableSize]> table;
  Secret<Limbs> factor;
  (*factor)[0] = 1;
  multiply((*table)[0], *factor, r_squared_);
  for (u32 i = 0; i < limbs_; ++i) (*table)[1][i] = base[i];
  for (u32 i = 2; i < kTableSize; ++i) multiply((*table)[i], (*table)[i - 1], base);

  const u32 windows = (bits + kWindowBits - 1) / kWindowBits;
  select(t, *table, window_at(c, windows - 1), limbs_);
  for (u32 window = windows - 1; window-- > 0;) {
    for (u32 i = 0; i < kWindowBits; ++i) square(t, t);
    select(*factor, *table, window_at(c, window), limbs_);
    multiply(t, t, *factor);
  }
}

// The same walk over the exponent with products reduced by division.
void Modulus::power_by_division(Digit* a, const Digit* b, const Digit* c, u32 bits) const {
  Secret<Number[kTableSize]> table;
  Secret<Number> t, factor;
  (*table)[0][0] = 1;
  BigNum_Assign((*table)[1], b, digits_);
  for (u32 i = 2; i < kTableSize; ++i) BigNum_ModMult((*table)[i], (*table)[i - 1], b, m_, digits_);

  const u32 windows = (bits + kWindowBits - 1) / kWindowBits;
  select(*t, *table, window_at(c, windows - 1), digits_);
  for (u32 window = windows - 1; window-- > 0;) {
    for (u32 i = 0; i < kWindowBits; ++i) BigNum_ModMult(*t, *t, *t, m_, digits_);
    select(*factor, *table, window_at(c, window), digits_);
    BigNum_ModMult(*t, *t, *factor, m_, digits_);
  }
  BigNum_Assign(a, *t, digits_);
}

}  // namespace kfo
