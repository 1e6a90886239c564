/*
 * Generates random bytes by hashing a counter-like state with MD5. Seeding adds the digest of the
 * input to the state and lowers the count of bytes still needed; output is refused until that
 * count is zero. Requests first use up the stored digest, then refill it as often as needed.
 */
#include "tsapi/kfo/crypto/random_pool.h"

#include "platform/entropy.h"
#include "tsapi/kfo/crypto/md5_reference.h"
#include "tsapi/kfo/crypto/wipe.h"

namespace kfo {
namespace {

void md5(u8 digest[kMd5Length], const u8* data, u32 len) {
  Secret<MD5_CTX_REF> context;
  MD5_Init_Ctx(&*context);
  MD5_Update_Ctx(&*context, data, len);
  MD5_Final_Ctx(digest, &*context);
}

void refill(RAND_POOL* pool) {
  md5(pool->output, pool->state, kRandBlockLength);
  pool->outputAvailable = kRandBlockLength;
  // Adds one to the state as a big-endian number, so that the next refill hashes a different
  // value.
  for (u32 i = kRandBlockLength; i-- > 0;) {
    if (++pool->state[i] != 0) break;
  }
}

void seed_from_system(RAND_POOL* pool) {
  Rand_Init(pool);
  Secret<u8[kRandSeedLength]> seed;
  // If the system supplies nothing, bytesNeeded stays above zero and generation returns
  // kRandNeedsSeed.
  if (platform_fill_random(*seed, kRandSeedLength)) Rand_Update(pool, *seed, kRandSeedLength);
}

}  // namespace

u32 Rand_Init(RAND_POOL* pool) {
  wipe_object(*pool);
  pool->bytesNeeded = kRandSeedLength;
  return kRandOk;
}

u32 Rand_Update(RAND_POOL* pool, const u8* block, u32 len) {
  Secret<u8[kMd5Length]> digest;
  md5(*digest, block, len);
  u32 carry = 0;
  for (u32 i = kRandBlockLength; i-- > 0;) {
    // Big-endian addition from the last byte; the carry out of the first is dropped.
    carry += pool->state[i] + (*digest)[i];
    pool->state[i] = static_cast<u8>(carry);
    carry >>= 8;
  }
  pool->bytesNeeded = len < pool->bytesNeeded ? pool->bytesNeeded - len : 0;
  return kRandOk;
}

u32 Rand_Get_Bytes_Needed(u32* count, RAND_POOL* pool) {
  *count = pool->bytesNeeded;
  return kRandOk;
}

u32 Rand_Generate_Bytes(u8* out, u32 len, RAND_POOL* pool) {
  if (pool->bytesNeeded != 0) return kRandNeedsSeed;
  while (len > pool->outputAvailable) {
    const u32 available = pool->outputAvailable;
    // Unused bytes sit at the end of output: with 5 left, reading starts at kRandBlockLength - 5.
    MD5_Copy_Bytes(out, pool->output + kRandBlockLength - available, available);
    out += available;
    len -= available;
    refill(pool);
  }
  MD5_Copy_Bytes(out, pool->output + kRandBlockLength - pool->outputAvailable, len);
  pool->outputAvailable -= len;
  return kRandOk;
}

u32 Rand_Final(RAND_POOL* pool) {
  wipe_object(*pool);
  return kRandOk;
}

void Rand_Seed_From_Clock(RAND_POOL* pool) { seed_from_system(pool); }

void Soft_Seed_Random(RAND_POOL* pool) { seed_from_system(pool); }

}  // namespace kfo
