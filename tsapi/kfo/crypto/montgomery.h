// Modular exponentiation for BigNum_ModExp: in Montgomery's form for an odd modulus, by division otherwise.
//
// Montgomery's form keeps x as x R mod m, with R a power of two above m, so that a product is reduced by
// additions and shifts rather than a long division. It works in the widest limbs whose products the compiler
// has an integer for: 64 bits where there is a 128-bit type, the digits' 32 elsewhere. A long exponent, such
// as a private one, runs in windows of four bits and multiplies once for every window whatever its bits,
// taking the factor from the table by a scan that reads every entry. A short one, such as a public exponent,
// is taken bit by bit.
#pragma once

#include "tsapi/kfo/crypto/bignum.h"

namespace kfo {

#if defined(__SIZEOF_INT128__)
using Limb = u64;
__extension__ using WideLimb = unsigned __int128;
#else
using Limb = u32;
using WideLimb = u64;
#endif

inline constexpr u32 kLimbBits = 8 * sizeof(Limb);
inline constexpr u32 kDigitsPerLimb = kLimbBits / kDigitBits;
inline constexpr u32 kMaxLimbs = (kMaxDigits + kDigitsPerLimb - 1) / kDigitsPerLimb;

using Limbs = Limb[kMaxLimbs];

class Modulus {
 public:
  // `m` is not zero and has at most 33 digits; it must outlive this object.
  Modulus(const Digit* m, u32 digits);
  ~Modulus();
  Modulus(const Modulus&) = delete;
  Modulus& operator=(const Modulus&) = delete;

  // a (digits of the modulus) = b to the power c, mod m, for an exponent that is not zero.
  void power(Digit* a, const Digit* b, const Digit* c, u32 cDigits) const;

 private:
  // In the working form: a = b x c and a = b x b, for reduced numbers that may be the same array.
  void multiply(Limb* a, const Limb* b, const Limb* c) const;
  void square(Limb* a, const Limb* b) const;
  // a = t / R mod m, for a t of twice the limbs below m R; t is spent.
  void reduce(Limb* a, Limb* t) const;
  void power_by_windows(Limb* t, const Limb* base, const Digit* c, u32 bits) const;
  // The plain way, for an even modulus.
  void power_by_division(Digit* a, const Digit* b, const Digit* c, u32 bits) const;

  const Digit* m_;
  u32 digits_;  // As the caller counts them.
  bool odd_;
  u32 limbs_ = 0;
  Limbs modulus_ = {};
  Limbs r_squared_ = {};  // R^2 mod m, which takes a number into the working form.
  Limb inverse_ = 0;      // -1 / m mod 2^kLimbBits.
};

}  // namespace kfo
