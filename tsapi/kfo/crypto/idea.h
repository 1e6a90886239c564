// The IDEA block cipher (64-bit blocks, 128-bit keys, 8 rounds) and the library's chunked modes over it: data
// cut into chunks of 4,096 bytes, the last one padded, and a chained mode that folds the blocks into an
// 8-byte check value.
//
// IDEA block by block, with this padding, is a legacy format that stored envelopes rely on. Each call
// computes its key schedules and works in buffers of its own, which it wipes.
#pragma once

#include "platform/types.h"

namespace kfo {

inline constexpr u32 kIdeaKeyLength = 16;
inline constexpr u32 kIdeaBlockLength = 8;
inline constexpr u32 kIdeaSubkeys = 52;
inline constexpr u32 kIdeaExpandedWords = 56;  // Seven groups of eight, of which the first 52 are used.
inline constexpr u32 kSymChunkLength = 4096;

// Modes of the steps.
inline constexpr u16 kSymFirstChunk = 1;
inline constexpr u16 kSymMiddleChunk = 2;
inline constexpr u16 kSymLastChunk = 3;
inline constexpr u16 kSymSingleChunk = 4;

// Step codes.
inline constexpr u16 kSymOk = 0;
inline constexpr u16 kSymNotAWholeChunk = 195;
inline constexpr u16 kSymChunkTooLong = 196;
inline constexpr u16 kSymNoPadding = 197;
inline constexpr u16 kSymChainNotAWholeChunk = 200;
inline constexpr u16 kSymNotWholeBlocks = 201;
inline constexpr u16 kSymUnknownMode = 255;

// The chained mode's: the key in the first 16 bytes of its area, and the running value.
struct IDEA_CHAIN_CONTEXT {
  u8 key[64];
  u8 chain[kIdeaBlockLength];
};

// Big-endian 16-bit words; the byte count is halved for the words.
void IDEA_Bytes_To_Words(const u8* bytes, u32 byteCount, u16* words);
void IDEA_Words_To_Bytes(const u16* words, u32 wordCount, u8* bytes);
void IDEA_Expand_Key(const u8 key[kIdeaKeyLength], u16 schedule[kIdeaExpandedWords]);
void IDEA_Invert_Key(const u16 schedule[kIdeaSubkeys], u16 inverse[kIdeaSubkeys]);
// Multiplication modulo 65,537, with 0 standing for 65,536, and its inverse.
u16 IDEA_Mul(u16 a, u16 b);
u16 IDEA_Mul_Inverse(u16 x);
void IDEA_Crypt_Block(const u8 in[kIdeaBlockLength], u8 out[kIdeaBlockLength],
                      const u16 schedule[kIdeaSubkeys]);
u32 IDEA_ECB_Encrypt(const u8* in, u16 blocks, u8* out, const u8 key[kIdeaKeyLength]);
u32 IDEA_ECB_Decrypt(const u8* in, u16 blocks, u8* out, const u8 key[kIdeaKeyLength]);
// chain = swap(IDEA(swap(chain XOR block))) for every block, swap exchanging the bytes of each word.
u32 IDEA_Chain_Encrypt(const u8* data, u16 blocks, u8 chain[kIdeaBlockLength], const u8 key[kIdeaKeyLength]);

// A first or middle chunk is 4,096 bytes, a last or single one at most that and padded with 0x01 and zeros
// to whole blocks. A step that fails writes no output length.
u16 Sym_Encrypt_Step(u16 mode, const u8* in, u16 inLen, u8* out, u16* outLen, const u8* key);
u16 Sym_Encrypt_Chunk(u16 mode, const u8* in, u16 inLen, u8* out, u16* outLen, const u8* key);
// The length is read as signed.
u16 Sym_Decrypt_Step(u16 mode, u8* out, u16* outLen, const u8* in, u16 inLen, const u8* key);
u16 Sym_Decrypt_Chunk(u16 mode, u8* out, u16* outLen, const u8* in, u16 inLen, const u8* key);
// Modes 1 and 2 carry the value in the context; 3 and 4 end the message in `check`.
u16 Sym_Chain_Step(u16 mode, const u8* in, u16 inLen, u8 check[kIdeaBlockLength],
                   IDEA_CHAIN_CONTEXT* context);
u16 Sym_Chain_Chunk(u16 mode, const u8* in, u16 inLen, u8 check[kIdeaBlockLength],
                    IDEA_CHAIN_CONTEXT* context);

}  // namespace kfo
