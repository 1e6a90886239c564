// The search for probable primes under RSA key generation and Diffie-Hellman: a random start in a range,
// stepped until a candidate has no small factor and passes Fermat's test to the base 2.
#pragma once

#include "tsapi/kfo/crypto/bignum.h"
#include "tsapi/kfo/crypto/random_pool.h"

namespace kfo {

inline constexpr i32 kPrimeNotFound = 0x401;

// a = a probable prime in b to c (both included) with a - 1 divisible by d. 0, the pool's 0x408, or 0x401
// when the search runs past c; a then holds the last candidate. digits at most 33.
i32 Prime_Generate(Digit* a, const Digit* b, const Digit* c, const Digit* d, u32 digits, RAND_POOL* pool);
i32 Prime_Probable(const Digit* a, u32 digits);
// 1 when 3, 5, 7 or 11 divides a, unless a is one of them in a single digit.
i32 Prime_Small_Factor(const Digit* a, u32 digits);
// 1 when 2 to the power a, mod a, is 2.
i32 Prime_Fermat_Test(const Digit* a, u32 digits);

}  // namespace kfo
