/*
 * Generates Diffie-Hellman parameters and runs both halves of an agreement, with numbers passing
 * in and out as big-endian byte strings. DH_Setup_Agreement raises the generator to a fresh
 * private value, and DH_Compute_Agreement raises the other side's public value to that same
 * private value, so the caller has to keep it between the two calls. Each function decodes into
 * Secret locals and keeps nothing itself.
 */
#include "tsapi/kfo/crypto/diffie_hellman.h"

#include "tsapi/kfo/crypto/bignum.h"
#include "tsapi/kfo/crypto/primes.h"
#include "tsapi/kfo/crypto/wipe.h"

namespace kfo {
namespace {

constexpr u32 kMaxPrimeBits = kMaxDigits * kDigitBits;
constexpr u32 kMaxLength = kMaxDigits * sizeof(Digit);

// A number of `bits` bits, odd, found between 2^(bits-1) and 2^bits - 1 with the given step.
i32 generate(Digit* a, u32 bits, const Digit* step, u32 digits, RAND_POOL* pool) {
  Secret<Number> lower, upper, one;
  (*one)[0] = 1;
  BigNum_Assign2Exp(*lower, bits - 1, digits);
  BigNum_Assign2Exp(*upper, bits, digits);
  // When `bits` fills the digits exactly, 2^bits does not fit and `upper` is 0 here. The
  // subtraction then wraps to all ones, which is the wanted 2^bits - 1.
  BigNum_Sub(*upper, *upper, *one, digits);
  return Prime_Generate(a, *lower, *upper, step, digits, pool);
}

}  // namespace

u32 DH_Gen_Params(DH_PARAMS* params, u32 primeBits, u32 subPrimeBits, RAND_POOL* pool) {
  if (primeBits > kMaxPrimeBits || subPrimeBits < 2 || subPrimeBits >= primeBits) return kDhBadData;
  const u32 digits = (primeBits + 31) / 32;
  Secret<Number> p, q, t, g, two;
  (*two)[0] = 2;
  if (const i32 status = generate(*q, subPrimeBits, *two, digits, pool); status != 0)
    return static_cast<u32>(status);
  // The step for p is 2q, so that p - 1 can be a multiple of q while p stays odd. It has one bit
  // more than q and fits, because q is shorter than p.
  BigNum_Add(*t, *q, *q, digits);
  if (const i32 status = generate(*p, primeBits, *t, digits, pool); status != 0)
    return static_cast<u32>(status);

  Secret<Number> remainder;
  // When q divides p - 1, p div q equals (p - 1) / q. For q = 11 and p = 23 that is 2, so g = 2^2
  // = 4, and 4^11 = 2^22 is 1 mod 23.
  BigNum_Div(*t, *remainder, *p, digits, *q, digits);
  BigNum_ModExp(*g, *two, *t, digits, *p, digits);

  params->primeLen = params->generatorLen = (primeBits + 7) / 8;
  BigNum_Encode(params->prime, params->primeLen, *p, digits);
  BigNum_Encode(params->generator, params->generatorLen, *g, digits);
  return kDhOk;
}

u32 DH_Setup_Agreement(u8* publicValue, u8* privateValue, u32 privateValueLen, const DH_PARAMS* params,
                       RAND_POOL* pool) {
  if (params->primeLen > kMaxLength || params->generatorLen > kMaxLength) return kDhBadData;
  Secret<Number> p, g, x, y;
  BigNum_Decode(*p, kMaxDigits, params->prime, params->primeLen);
  const u32 pDigits = BigNum_Digits(*p, kMaxDigits);
  if (pDigits == 0) return kDhBadData;
  BigNum_Decode(*g, pDigits, params->generator, params->generatorLen);
  if (const u32 status = Rand_Generate_Bytes(privateValue, privateValueLen, pool); status != kRandOk)
    return status;
  // A private value of more than 132 bytes counts with its last 132 only. DH_Compute_Agreement
  // decodes it alike, so both use the same exponent.
  BigNum_Decode(*x, kMaxDigits, privateValue, privateValueLen);
  BigNum_ModExp(*y, *g, *x, kMaxDigits, *p, pDigits);
  BigNum_Encode(publicValue, params->primeLen, *y, pDigits);
  return kDhOk;
}

u32 DH_Compute_Agreement(u8* agreedValue, const u8* otherPublicValue, const u8* privateValue,
                         u32 privateValueLen, const DH_PARAMS* params) {
  if (params->primeLen > kMaxLength) return kDhBadData;
  Secret<Number> p, x, y, z, one, pMinus1;
  BigNum_Decode(*p, kMaxDigits, params->prime, params->primeLen);
  BigNum_Decode(*y, kMaxDigits, otherPublicValue, params->primeLen);
  (*one)[0] = 1;
  // For p = 0 this wraps to all ones, so the test for zero below is needed as well. For p = 23 the
  // accepted values are 2 to 21.
  BigNum_Sub(*pMinus1, *p, *one, kMaxDigits);
  if (BigNum_Zero(*p, kMaxDigits) || BigNum_Cmp(*y, *one, kMaxDigits) <= 0 ||
      BigNum_Cmp(*y, *pMinus1, kMaxDigits) >= 0)
    return kDhBadData;
  BigNum_Decode(*x, kMaxDigits, privateValue, privateValueLen);
  const u32 pDigits = BigNum_Digits(*p, kMaxDigits);
  BigNum_ModExp(*z, *y, *x, kMaxDigits, *p, pDigits);
  BigNum_Encode(agreedValue, params->primeLen, *z, pDigits);
  return kDhOk;
}

}  // namespace kfo
