/*
 * Implements the IDEA block cipher and, on top of it, encryption, decryption and a chained check
 * value for data that arrives in chunks. A key is expanded into subkeys on each call, and
 * decryption runs the same block routine with inverted subkeys. First and middle chunks must be
 * whole, while last and single ones are padded. Encryption treats every block independently, so
 * only the check value carries state from chunk to chunk, in the caller's IDEA_CHAIN_CONTEXT.
 */
#include "tsapi/kfo/crypto/idea.h"

#include "tsapi/kfo/crypto/bignum.h"
#include "tsapi/kfo/crypto/wipe.h"

namespace kfo {
namespace {

constexpr u32 kRounds = 8;
constexpr u32 kKeyWords = kIdeaKeyLength / 2;
constexpr u16 kChunkBlocks = kSymChunkLength / kIdeaBlockLength;
constexpr u8 kPaddingMark = 0x01;

using Schedule = u16[kIdeaExpandedWords];
using Inverse = u16[kIdeaSubkeys];
// A chunk with its padding.
using ChunkBuffer = u8[kSymChunkLength + kIdeaBlockLength];

u16 additive_inverse(u16 x) { return static_cast<u16>(0 - x); }

bool is_whole_chunk_mode(u16 mode) { return mode == kSymFirstChunk || mode == kSymMiddleChunk; }
bool is_last_chunk_mode(u16 mode) { return mode == kSymLastChunk || mode == kSymSingleChunk; }

u16 check_encryption(u16 mode, u16 inLen, u16 not_whole) {
  if (is_whole_chunk_mode(mode)) return inLen == kSymChunkLength ? kSymOk : not_whole;
  if (is_last_chunk_mode(mode)) return inLen <= kSymChunkLength ? kSymOk : kSymChunkTooLong;
  return kSymUnknownMode;
}

// The length is signed here: one of 32,768 or more is negative, and too long for a chunk.
u16 check_decryption(u16 mode, u16 inLen) {
  constexpr int kChunk = kSymChunkLength, kBlock = kIdeaBlockLength;
  const int length = static_cast<i16>(inLen);
  // Comes before the look at the mode, so an odd length is reported even for an unknown mode. A
  // length of 0 passes for a last chunk and fails later for want of padding.
  if (length % kBlock != 0) return kSymNotWholeBlocks;
  if (is_whole_chunk_mode(mode)) return length == kChunk ? kSymOk : kSymNotWholeBlocks;
  if (is_last_chunk_mode(mode)) return length >= 0 && length <= kChunk ? kSymOk : kSymChunkTooLong;
  return kSymUnknownMode;
}

// The chunk and its padding in `buffer`: 0x01, then zeros up to whole blocks. Returns the padded length.
u16 pad(ChunkBuffer& buffer, const u8* in, u16 inLen) {
  // The padding is 1 to 8 bytes, never none: 13 bytes gain 3 and become 16, while 16 bytes gain a
  // whole block and become 24. That is why ChunkBuffer has a block to spare.
  const u16 padding = kIdeaBlockLength - inLen % kIdeaBlockLength;
  Mem_Copy(buffer, in, inLen);
  buffer[inLen] = kPaddingMark;
  Mem_Set(buffer + inLen + 1, 0, padding - 1U);
  return static_cast<u16>(inLen + padding);
}

// Exchanges the two bytes inside each 16-bit word; the words keep their places.
void swap_words(u8 block[kIdeaBlockLength]) {
  for (u32 i = 0; i < kIdeaBlockLength; i += 2) {
    const u8 first = block[i];
    block[i] = block[i + 1];
    block[i + 1] = first;
  }
}

}  // namespace

void IDEA_Bytes_To_Words(const u8* bytes, u32 byteCount, u16* words) {
  for (u32 i = 0; i < byteCount / 2; ++i) words[i] = static_cast<u16>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
}

void IDEA_Words_To_Bytes(const u16* words, u32 wordCount, u8* bytes) {
  for (u32 i = 0; i < wordCount; ++i) {
    bytes[2 * i] = static_cast<u8>(words[i] >> 8);
    bytes[2 * i + 1] = static_cast<u8>(words[i]);
  }
}

// Each group of eight subkeys is the previous group's 128 bits rotated left by 25.
void IDEA_Expand_Key(const u8 key[kIdeaKeyLength], u16 schedule[kIdeaExpandedWords]) {
  IDEA_Bytes_To_Words(key, kIdeaKeyLength, schedule);
  for (u32 group = kKeyWords; group < kIdeaExpandedWords; group += kKeyWords) {
    const u16* old = schedule + group - kKeyWords;
    for (u32 i = 0; i < kKeyWords; ++i) {
      // A rotation by 25 is one whole word and 9 bits, so new word i joins the low 7 bits of old
      // word i + 1 to the top 9 bits of old word i + 2, wrapping round at the eighth.
      schedule[group + i] = static_cast<u16>(old[(i + 1) % kKeyWords] << 9 | old[(i + 2) % kKeyWords] >> 7);
    }
  }
}

// Decryption runs the rounds backwards: inverses of the subkeys in reverse order, the two added ones
// exchanged in every round but the first and the last, where the words are not swapped.
void IDEA_Invert_Key(const u16 schedule[kIdeaSubkeys], u16 inverse[kIdeaSubkeys]) {
  // The result is built aside, so `inverse` may be the same array as `schedule`. `z` reads the
  // subkeys forwards while `p` fills the result from its end.
  Secret<Inverse> result;
  const u16* z = schedule;
  u16* p = *result + kIdeaSubkeys;
  const auto transformation = [&](bool exchanged) {
    const u16 t1 = IDEA_Mul_Inverse(*z++);
    const u16 t2 = additive_inverse(*z++);
    const u16 t3 = additive_inverse(*z++);
    *--p = IDEA_Mul_Inverse(*z++);
    *--p = exchanged ? t2 : t3;
    *--p = exchanged ? t3 : t2;
    *--p = t1;
  };
  // These two subkeys feed the part of a round that undoes itself, so they are moved without being
  // inverted and keep their order.
  const auto mixing = [&] {
    const u16 t1 = *z++;
    *--p = *z++;
    *--p = t1;
  };
  transformation(false);
  for (u32 round = 1; round < kRounds; ++round) {
    mixing();
    transformation(true);
  }
  mixing();
  transformation(false);
  for (u32 i = 0; i < kIdeaSubkeys; ++i) inverse[i] = (*result)[i];
}

// Multiplies modulo 65,537, where the word 0 stands for 2^16. As 2^16 is -1 there, a factor of 0
// negates the other one, and 1 - b is 65,537 - b in 16 bits.
u16 IDEA_Mul(u16 a, u16 b) {
  if (a == 0) return static_cast<u16>(1 - b);
  if (b == 0) return static_cast<u16>(1 - a);
  // Modulo 2^16 + 1, the high half is subtracted from the low one.
  const u32 product = u32{a} * b;
  const u16 low = static_cast<u16>(product), high = static_cast<u16>(product >> 16);
  // 300 x 300 = 90,000 has the halves 1 and 24,464, and the result is 24,463, which is 90,000 -
  // 65,537. When the difference is negative, adding 1 in 16 bits is the same as adding the
  // modulus.
  return static_cast<u16>(low - high + (low < high ? 1 : 0));
}

// The extended Euclidean algorithm modulo 65,537.
u16 IDEA_Mul_Inverse(u16 x) {
  // 0 stands for -1 and, like 1, is its own inverse.
  if (x <= 1) return x;
  constexpr u32 kModulus = 0x10001;
  u32 t1 = kModulus / x, y = kModulus % x, a = x;
  // t1 is the size of a negative cofactor, so the inverse is 65,537 - t1, written 1 - t1 in 16
  // bits. For x = 2, t1 is 32,768 and the result 32,769; 2 x 32,769 = 65,538 is 1.
  if (y == 1) return static_cast<u16>(1 - t1);
  u32 t0 = 1;
  // Each pass takes two Euclidean steps, one for each sign. Since 65,537 is prime, a remainder of
  // 1 comes before a 0, so neither division meets a zero divisor. For x = 3, t1 = 21,845 and y =
  // 2, and the first step returns 21,846.
  for (;;) {
    u32 q = a / y;
    a %= y;
    t0 += q * t1;
    if (a == 1) return static_cast<u16>(t0);
    q = y / a;
    y %= a;
    t1 += q * t0;
    if (y == 1) return static_cast<u16>(1 - t1);
  }
}

void IDEA_Crypt_Block(const u8 in[kIdeaBlockLength], u8 out[kIdeaBlockLength],
                      const u16 schedule[kIdeaSubkeys]) {
  u16 x[4];
  // The whole block is loaded before anything is written, so `in` and `out` may be the same
  // buffer.
  IDEA_Bytes_To_Words(in, kIdeaBlockLength, x);
  const u16* k = schedule;
  for (u32 round = 0; round < kRounds; ++round, k += 6) {
    const u16 a = IDEA_Mul(x[0], k[0]), b = static_cast<u16>(x[1] + k[1]);
    const u16 c = static_cast<u16>(x[2] + k[2]), d = IDEA_Mul(x[3], k[3]);
    const u16 e = IDEA_Mul(a ^ c, k[4]);
    const u16 f = IDEA_Mul(static_cast<u16>((b ^ d) + e), k[5]);
    const u16 g = static_cast<u16>(e + f);
    x[0] = a ^ f;
    // The two middle words change places at the end of each round.
    x[1] = c ^ f;
    x[2] = b ^ g;
    x[3] = d ^ g;
  }
  // The last four subkeys are applied with the middle words changed back, which undoes the
  // exchange of the final round. Without this the inverted subkeys would not decrypt.
  const u16 y[4] = {IDEA_Mul(x[0], k[0]), static_cast<u16>(x[2] + k[1]), static_cast<u16>(x[1] + k[2]),
                    IDEA_Mul(x[3], k[3])};
  IDEA_Words_To_Bytes(y, 4, out);
  wipe_object(x);
}

u32 IDEA_ECB_Encrypt(const u8* in, u16 blocks, u8* out, const u8 key[kIdeaKeyLength]) {
  Secret<Schedule> schedule;
  IDEA_Expand_Key(key, *schedule);
  for (u32 i = 0; i < blocks; ++i) IDEA_Crypt_Block(in + 8 * i, out + 8 * i, *schedule);
  return 0;
}

u32 IDEA_ECB_Decrypt(const u8* in, u16 blocks, u8* out, const u8 key[kIdeaKeyLength]) {
  Secret<Schedule> schedule;
  Secret<Inverse> inverse;
  IDEA_Expand_Key(key, *schedule);
  IDEA_Invert_Key(*schedule, *inverse);
  for (u32 i = 0; i < blocks; ++i) IDEA_Crypt_Block(in + 8 * i, out + 8 * i, *inverse);
  return 0;
}

u32 IDEA_Chain_Encrypt(const u8* data, u16 blocks, u8 chain[kIdeaBlockLength], const u8 key[kIdeaKeyLength]) {
  Secret<Schedule> schedule;
  Secret<u8[kIdeaBlockLength]> value;
  IDEA_Expand_Key(key, *schedule);
  for (u32 i = 0; i < blocks; ++i) {
    // Each block is mixed with the previous result before it is encrypted, so the value left in
    // `chain` depends on all blocks so far and on the value it held at the start.
    for (u32 j = 0; j < kIdeaBlockLength; ++j) (*value)[j] = chain[j] ^ data[8 * i + j];
    swap_words(*value);
    IDEA_Crypt_Block(*value, chain, *schedule);
    // The bytes are exchanged back after the cipher, so `chain` keeps the byte order of the data
    // it is mixed with next.
    swap_words(chain);
  }
  return 0;
}

u16 Sym_Encrypt_Step(u16 mode, const u8* in, u16 inLen, u8* out, u16* outLen, const u8* key) {
  if (const u16 code = check_encryption(mode, inLen, kSymNotAWholeChunk); code != kSymOk) return code;
  return Sym_Encrypt_Chunk(mode, in, inLen, out, outLen, key);
}

u16 Sym_Encrypt_Chunk(u16 mode, const u8* in, u16 inLen, u8* out, u16* outLen, const u8* key) {
  if (const u16 code = check_encryption(mode, inLen, kSymNotAWholeChunk); code != kSymOk) return code;
  if (is_whole_chunk_mode(mode)) {
    IDEA_ECB_Encrypt(in, kChunkBlocks, out, key);
    *outLen = kSymChunkLength;
    return kSymOk;
  }
  Secret<ChunkBuffer> buffer;
  const u16 padded = pad(*buffer, in, inLen);
  IDEA_ECB_Encrypt(*buffer, static_cast<u16>(padded / kIdeaBlockLength), out, key);
  *outLen = padded;
  return kSymOk;
}

u16 Sym_Decrypt_Step(u16 mode, u8* out, u16* outLen, const u8* in, u16 inLen, const u8* key) {
  if (const u16 code = check_decryption(mode, inLen); code != kSymOk) return code;
  return Sym_Decrypt_Chunk(mode, out, outLen, in, inLen, key);
}

// The padding ends at the last 0x01 among the chunk's last eight bytes; the bytes behind it are not looked
// at.
u16 Sym_Decrypt_Chunk(u16 mode, u8* out, u16* outLen, const u8* in, u16 inLen, const u8* key) {
  if (const u16 code = check_decryption(mode, inLen); code != kSymOk) return code;
  if (is_whole_chunk_mode(mode)) {
    IDEA_ECB_Decrypt(in, kChunkBlocks, out, key);
    *outLen = kSymChunkLength;
    return kSymOk;
  }
  Secret<ChunkBuffer> buffer;
  IDEA_ECB_Decrypt(in, static_cast<u16>(inLen / kIdeaBlockLength), *buffer, key);
  // Only the last block can hold the mark. For 16 bytes the search runs from index 15 down to 8,
  // and a mark at 13 means 13 bytes of data.
  const u16 lowest = inLen > kIdeaBlockLength ? static_cast<u16>(inLen - kIdeaBlockLength) : 0;
  // Going backwards meets the mark before any 0x01 in the data ahead of it. `out` and outLen are
  // written only once it is found.
  for (u16 i = inLen; i-- > lowest;) {
    if ((*buffer)[i] == kPaddingMark) {
      Mem_Copy(out, *buffer, i);
      *outLen = i;
      return kSymOk;
    }
  }
  return kSymNoPadding;
}

u16 Sym_Chain_Step(u16 mode, const u8* in, u16 inLen, u8 check[kIdeaBlockLength],
                   IDEA_CHAIN_CONTEXT* context) {
  if (const u16 code = check_encryption(mode, inLen, kSymChainNotAWholeChunk); code != kSymOk) return code;
  return Sym_Chain_Chunk(mode, in, inLen, check, context);
}

u16 Sym_Chain_Chunk(u16 mode, const u8* in, u16 inLen, u8 check[kIdeaBlockLength],
                    IDEA_CHAIN_CONTEXT* context) {
  if (const u16 code = check_encryption(mode, inLen, kSymChainNotAWholeChunk); code != kSymOk) return code;
  if (is_whole_chunk_mode(mode)) {
    // A first chunk starts a new chain from zeros, whereas a middle chunk goes on from what the
    // context holds. Chunks must therefore come in order.
    if (mode == kSymFirstChunk) Mem_Set(context->chain, 0, kIdeaBlockLength);
    IDEA_Chain_Encrypt(in, kChunkBlocks, context->chain, context->key);
    return kSymOk;
  }
  // The final value is worked out in `check`, so the context's chain stays as it was. A single
  // chunk starts from zeros and takes only the key from the context.
  if (mode == kSymLastChunk) {
    Mem_Copy(check, context->chain, kIdeaBlockLength);
  } else {
    Mem_Set(check, 0, kIdeaBlockLength);
  }
  Secret<ChunkBuffer> buffer;
  const u16 padded = pad(*buffer, in, inLen);
  IDEA_Chain_Encrypt(*buffer, static_cast<u16>(padded / kIdeaBlockLength), check, context->key);
  return kSymOk;
}

}  // namespace kfo
