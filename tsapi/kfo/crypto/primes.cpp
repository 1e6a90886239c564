/*
 * Searches an arithmetic progression for a probable prime. A random number is brought into the
 * range, moved to a value one above a multiple of d, and raised by d until it passes both tests or
 * the range ends.
 */
#include "tsapi/kfo/crypto/primes.h"

#include "tsapi/kfo/crypto/wipe.h"

namespace kfo {
namespace {

constexpr Digit kSmallPrimes[] = {3, 5, 7, 11};

}  // namespace

i32 Prime_Generate(Digit* a, const Digit* b, const Digit* c, const Digit* d, u32 digits, RAND_POOL* pool) {
  Secret<u8[kMaxDigits * sizeof(Digit)]> block;
  const u32 length = digits * static_cast<u32>(sizeof(Digit));
  if (const u32 status = Rand_Generate_Bytes(*block, length, pool); status != kRandOk)
    return static_cast<i32>(status);
  BigNum_Decode(a, digits, *block, length);

  Secret<Number> t, u;
  (*u)[0] = 1;
  BigNum_Sub(*t, c, b, digits);
  BigNum_Add(*t, *t, *u, digits);
  BigNum_Mod(a, a, digits, *t, digits);
  BigNum_Add(a, a, b, digits);

  // With b = 100, c = 200 and d = 6, a start of 100 becomes 97, which is below b and so moves up
  // to 103.
  BigNum_Mod(*t, a, digits, d, digits);
  BigNum_Sub(a, a, *t, digits);
  BigNum_Add(a, a, *u, digits);
  if (BigNum_Cmp(a, b, digits) < 0) BigNum_Add(a, a, d, digits);
  if (BigNum_Cmp(a, c, digits) > 0) BigNum_Sub(a, a, d, digits);

  // Above c - d another step would leave the range.
  BigNum_Sub(*t, c, d, digits);
  for (;;) {
    if (Prime_Probable(a, digits)) return 0;
    if (BigNum_Cmp(a, *t, digits) > 0) return kPrimeNotFound;
    BigNum_Add(a, a, d, digits);
  }
}

i32 Prime_Probable(const Digit* a, u32 digits) {
  return Prime_Small_Factor(a, digits) ? 0 : Prime_Fermat_Test(a, digits);
}

i32 Prime_Small_Factor(const Digit* a, u32 digits) {
  Secret<Digit[1]> remainder;
  for (const Digit prime : kSmallPrimes) {
    if (digits == 1 && a[0] == prime) return 0;
    BigNum_Mod(*remainder, a, digits, &prime, 1);
    if ((*remainder)[0] == 0) return 1;
  }
  return 0;
}

i32 Prime_Fermat_Test(const Digit* a, u32 digits) {
  Secret<Number> t, u;
  (*t)[0] = 2;
  // The result is below a, so 2 can come out only for a above 2.
  BigNum_ModExp(*u, *t, a, digits, a, digits);
  return BigNum_Cmp(*u, *t, digits) == 0 ? 1 : 0;
}

}  // namespace kfo
