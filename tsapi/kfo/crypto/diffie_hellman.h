// Diffie-Hellman key agreement over a prime p with a prime subgroup of order q and its generator.
#pragma once

#include "tsapi/kfo/crypto/random_pool.h"

namespace kfo {

inline constexpr u32 kDhOk = 0;
inline constexpr u32 kDhBadData = 0x401;

// The caller's: the buffers hold primeLen and generatorLen bytes, big-endian.
struct DH_PARAMS {
  u8* prime;
  u32 primeLen;  // (prime bits + 7) / 8.
  u8* generator;
  u32 generatorLen;  // primeLen.
};

// Prime bits 2 to 1,056, and subprime bits 2 and more, below the prime bits; other counts give 0x401.
u32 DH_Gen_Params(DH_PARAMS* params, u32 primeBits, u32 subPrimeBits, RAND_POOL* pool);
// Draws the private value and writes the public one, primeLen bytes.
u32 DH_Setup_Agreement(u8* publicValue, u8* privateValue, u32 privateValueLen, const DH_PARAMS* params,
                       RAND_POOL* pool);
// The agreed value, primeLen bytes. The other public value must lie in 2 to p - 2: 0, 1 and p - 1 would fix
// the agreed value whatever the private one.
u32 DH_Compute_Agreement(u8* agreedValue, const u8* otherPublicValue, const u8* privateValue,
                         u32 privateValueLen, const DH_PARAMS* params);

}  // namespace kfo
