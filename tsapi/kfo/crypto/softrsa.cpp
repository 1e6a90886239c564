#include "tsapi/kfo/crypto/softrsa.h"

#include <cstdio>

#include "tsapi/kfo/crypto/idea.h"
#include "tsapi/kfo/crypto/wipe.h"

namespace kfo {
namespace {

// The report names this file as the tree has it, not where it was built.
constexpr const char* kSourceFile = "tsapi/kfo/crypto/softrsa.cpp";

// Unseeded at load: it gives nothing before the system has seeded it.
RAND_POOL g_pool = {kRandSeedLength, {}, 0, {}};
u32 g_last_error = 0;

[[nodiscard]] u32 report(int line) {
  std::printf("\nError Location__File:%s,Line:%d\n", kSourceFile, line);
  return kSoftFailed;
}

RAND_POOL* seeded_pool() {
  if (g_pool.bytesNeeded != 0) Soft_Seed_Random(&g_pool);
  return &g_pool;
}

// Cuts the data into first and middle chunks of 4,096 bytes and a last one of 1 to 4,096, or a single one if
// it is no longer; each chunk's output goes where its input came from.
template <typename Step>
bool run_chunks(u8* out, u32* outLen, const u8* in, u32 inLen, Step step) {
  if (inLen <= kSymChunkLength) {
    u16 length = 0;
    if (step(kSymSingleChunk, out, &length, in, static_cast<u16>(inLen)) != kSymOk) return false;
    *outLen = length;
    return true;
  }
  u32 offset = 0;
  for (u16 mode = kSymFirstChunk; inLen - offset > kSymChunkLength; mode = kSymMiddleChunk) {
    u16 length = 0;
    if (step(mode, out + offset, &length, in + offset, static_cast<u16>(kSymChunkLength)) != kSymOk)
      return false;
    offset += kSymChunkLength;
  }
  u16 length = 0;
  if (step(kSymLastChunk, out + offset, &length, in + offset, static_cast<u16>(inLen - offset)) != kSymOk)
    return false;
  *outLen = offset + length;
  return true;
}

// One symmetric operation over the chunks, with the last-error code that its failure leaves.
template <typename Step>
u32 run_symmetric(u8* out, u32* outLen, const u8* in, u32 inLen, u32 keyLen, Step step, u32 failure) {
  if (keyLen != kSoftKeyLength) {
    Crypt_Set_Last_Error(kErrSymKeyLength);
    return report(__LINE__);
  }
  if (!run_chunks(out, outLen, in, inLen, step)) {
    Crypt_Set_Last_Error(failure);
    return report(__LINE__);
  }
  return kSoftOk;
}

}  // namespace

u32 Soft_Sym_Encrypt(u8* out, u32* outLen, const u8* in, u32 inLen, const u8* key, u32 keyLen) {
  const auto step = [key](u16 mode, u8* to, u16* toLen, const u8* from, u16 fromLen) {
    return Sym_Encrypt_Step(mode, from, fromLen, to, toLen, key);
  };
  return run_symmetric(out, outLen, in, inLen, keyLen, step, kErrSymEncrypt);
}

u32 Soft_Sym_Decrypt(u8* out, u32* outLen, const u8* in, u32 inLen, const u8* key, u32 keyLen) {
  const auto step = [key](u16 mode, u8* to, u16* toLen, const u8* from, u16 fromLen) {
    return Sym_Decrypt_Step(mode, to, toLen, from, fromLen, key);
  };
  return run_symmetric(out, outLen, in, inLen, keyLen, step, kErrSymDecrypt);
}

u32 Soft_RSA_Public_Encrypt(u16 /*slot*/, u8* out, u32* outLen, const u8* in, u32 inLen,
                            const RSA_PUBLIC_KEY* key) {
  if (RSA_Public_Encrypt(out, outLen, in, inLen, key, seeded_pool()) != kRsaOk) return report(__LINE__);
  return kSoftOk;
}

u32 Soft_RSA_Public_Decrypt(u16 /*slot*/, u8* out, u32* outLen, const u8* in, u32 inLen,
                            const RSA_PUBLIC_KEY* key) {
  if (RSA_Public_Decrypt(out, outLen, in, inLen, key) != kRsaOk) return report(__LINE__);
  return kSoftOk;
}

u32 Soft_RSA_Private_Encrypt(u16 /*slot*/, u8* out, u32* outLen, const u8* in, u32 inLen,
                             const RSA_PRIVATE_KEY* key) {
  if (RSA_Private_Encrypt(out, outLen, in, inLen, key) != kRsaOk) return report(__LINE__);
  return kSoftOk;
}

u32 Soft_RSA_Private_Decrypt(u16 /*slot*/, u8* out, u32* outLen, const u8* in, u32 inLen,
                             const RSA_PRIVATE_KEY* key) {
  if (RSA_Private_Decrypt(out, outLen, in, inLen, key) != kRsaOk) return report(__LINE__);
  return kSoftOk;
}

u32 Soft_Gen_Random(u8* out, u32 length) {
  Soft_Seed_Random(&g_pool);
  return Rand_Generate_Bytes(out, length, &g_pool) == kRandOk ? kSoftOk : kSoftFailed;
}

u32 Soft_Gen_Key_Pair(u16 /*slot*/, RSA_PUBLIC_KEY* publicKey, RSA_PRIVATE_KEY* privateKey) {
  const RSA_KEY_GEN_PARAMS params = {kRsaMaxBits, 1};
  Secret<RSA_PUBLIC_KEY> newPublic;
  Secret<RSA_PRIVATE_KEY> newPrivate;
  if (RSA_Gen_Key_Pair(&*newPublic, &*newPrivate, &params, &g_pool) != kRsaOk) return kSoftFailed;
  publicKey->bits = newPublic->bits;
  Mem_Copy(publicKey->modulus, newPublic->modulus, kRsaMaxLength);
  Mem_Copy(publicKey->exponent, newPublic->exponent, kRsaMaxLength);
  *privateKey = *newPrivate;
  return kSoftOk;
}

u32 Soft_Open_Device() { return kSoftOk; }

u32 Soft_Close_Device() { return kSoftOk; }

u32 Soft_Get_Slot_Public_Key(u16 /*slot*/, RSA_PUBLIC_KEY* /*publicKey*/) { return kSoftFailed; }

u32 Soft_Store_Slot_Key_Pair(u16 /*slot*/, const RSA_PUBLIC_KEY* /*publicKey*/,
                             const RSA_PRIVATE_KEY* /*privateKey*/) {
  return kSoftFailed;
}

void Crypt_Set_Last_Error(u32 code) { g_last_error = code; }

u32 crypt_last_error() { return g_last_error; }

}  // namespace kfo
