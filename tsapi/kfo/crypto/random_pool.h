// The random pool: seed material accumulated into a 128-bit state by MD5, and handed out as the MD5 of that
// state, which steps as a counter after every 16 bytes.
//
// A pool needs 256 bytes of seed before it gives anything. The library seeds its pools from the operating
// system's generator alone; when that fails, a pool stays unseeded and every draw from it fails.
#pragma once

#include "platform/types.h"

namespace kfo {

inline constexpr u32 kRandOk = 0;
inline constexpr u32 kRandNeedsSeed = 0x408;
inline constexpr u32 kRandSeedLength = 256;
inline constexpr u32 kRandBlockLength = 16;

struct RAND_POOL {
  u32 bytesNeeded;
  u8 state[kRandBlockLength];  // Big-endian.
  u32 outputAvailable;         // Of output, from output[16 - outputAvailable] on.
  u8 output[kRandBlockLength];
};

u32 Rand_Init(RAND_POOL* pool);
// Adds the MD5 of the bytes to the state. Also after the pool is ready.
u32 Rand_Update(RAND_POOL* pool, const u8* block, u32 len);
u32 Rand_Get_Bytes_Needed(u32* count, RAND_POOL* pool);
// 0x408, and nothing written, while the pool needs seed.
u32 Rand_Generate_Bytes(u8* out, u32 len, RAND_POOL* pool);
// Wipes the pool.
u32 Rand_Final(RAND_POOL* pool);

// Both initialise the pool and seed it afresh from the system's generator, for key generation and for the
// soft device. Whether that worked shows in the next draw.
void Rand_Seed_From_Clock(RAND_POOL* pool);
void Soft_Seed_Random(RAND_POOL* pool);

}  // namespace kfo
