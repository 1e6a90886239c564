// Modular exponentiation for BigNum_ModExp: in Montgomery's form for an odd modulus, by division otherwise.
//
// Montgomery's form keeps x as x R mod m, with R = 2^(32 n) for the modulus's n significant digits, so that a
// product is reduced by additions and shifts rather than a long division. Both forms run the same window of
// four exponent bits and multiply once for every window, whatever its bits, taking the factor from the table
// by a scan that reads every entry.
#pragma once

#include "tsapi/kfo/crypto/bignum.h"

namespace kfo {

class Modulus {
 public:
  // `m` is not zero and has at most 33 digits; it must outlive this object.
  Modulus(const Digit* m, u32 digits);

  // a (digits of the modulus) = b to the power c, mod m, for an exponent that is not zero.
  void power(Digit* a, const Digit* b, const Digit* c, u32 cDigits) const;

 private:
  // a = b x c in the working form; b, c and a are reduced and may be the same array.
  void multiply(Digit* a, const Digit* b, const Digit* c) const;
  // From a reduced number into the working form, and back.
  void enter(Digit* a, const Digit* b) const;
  void leave(Digit* a, const Digit* b) const;

  const Digit* m_;
  u32 digits_;       // As the caller counts them.
  u32 significant_;  // n.
  bool odd_;
  Digit inverse_ = 0;  // -1 / m mod 2^32, for an odd m.
};

}  // namespace kfo
