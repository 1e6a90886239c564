// The MD5 of RFC 1321 under the random pool, with a context of its own. The digests that the crypto service
// functions hand out come from the digest library instead.
#pragma once

#include "platform/types.h"

namespace kfo {

inline constexpr u32 kMd5Length = 16;
inline constexpr u32 kMd5BlockLength = 64;

// The layout and the words of RFC 1321: 88 bytes.
struct MD5_CTX_REF {
  u32 state[4];
  u32 count[2];  // The message length in bits, low word first.
  u8 buffer[kMd5BlockLength];
};

void MD5_Init_Ctx(MD5_CTX_REF* ctx);
void MD5_Update_Ctx(MD5_CTX_REF* ctx, const u8* data, u32 len);
// Writes the digest and wipes the context.
void MD5_Final_Ctx(u8 digest[kMd5Length], MD5_CTX_REF* ctx);

// The steps inside.
void MD5_Transform_Block(u32 state[4], const u8 block[kMd5BlockLength]);
void MD5_Encode_Words(u8* bytes, const u32* words, u32 byte_count);
void MD5_Decode_Words(u32* words, const u8* bytes, u32 byte_count);
void MD5_Copy_Bytes(u8* dst, const u8* src, u32 len);
void MD5_Set_Bytes(u8* dst, u8 value, u32 len);

}  // namespace kfo
