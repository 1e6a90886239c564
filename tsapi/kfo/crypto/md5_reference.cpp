/*
 * Computes MD5 over a message that may arrive in pieces. The context holds the running state, the
 * length in bits and the bytes of an unfinished block; an update completes that block, transforms
 * further whole blocks straight from the input and stores the rest. The final step pads through
 * the same update path, writes the state out as the digest and wipes the context, which must be
 * initialised again before reuse.
 */
#include "tsapi/kfo/crypto/md5_reference.h"

#include "tsapi/kfo/crypto/wipe.h"

namespace kfo {
namespace {

constexpr u32 kInitialState[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

// The integer parts of 2^32 |sin(i + 1)|.
constexpr u32 kSines[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};

// The left rotations of each round's four steps.
constexpr u32 kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The longest padding is 64 bytes, for an index of 56, so this array covers every case.
constexpr u8 kPadding[kMd5BlockLength] = {0x80};

// n must be 1 to 31, because a shift by 32 is undefined; the table's values run from 4 to 23.
u32 rotate_left(u32 x, u32 n) { return x << n | x >> (32 - n); }

}  // namespace

void MD5_Init_Ctx(MD5_CTX_REF* ctx) {
  ctx->count[0] = ctx->count[1] = 0;
  for (int i = 0; i < 4; ++i) ctx->state[i] = kInitialState[i];
}

void MD5_Update_Ctx(MD5_CTX_REF* ctx, const u8* data, u32 len) {
  u32 index = ctx->count[0] >> 3 & 0x3F;
  ctx->count[0] += len << 3;
  // A sum smaller than what was added has wrapped, which carries into the high word. The three
  // bits that len << 3 drops are added from len >> 29: a len of 0x20000000 adds 0 below and 1
  // above.
  if (ctx->count[0] < len << 3) ++ctx->count[1];
  ctx->count[1] += len >> 29;

  const u32 room = kMd5BlockLength - index;
  u32 i = 0;
  // With 60 bytes stored and 70 arriving, 4 complete the buffer, 64 are transformed in place and
  // the last 2 start the buffer again.
  if (len >= room) {
    MD5_Copy_Bytes(ctx->buffer + index, data, room);
    MD5_Transform_Block(ctx->state, ctx->buffer);
    for (i = room; i + kMd5BlockLength - 1 < len; i += kMd5BlockLength)
      MD5_Transform_Block(ctx->state, data + i);
    index = 0;
  }
  MD5_Copy_Bytes(ctx->buffer + index, data + i, len - i);
}

void MD5_Final_Ctx(u8 digest[kMd5Length], MD5_CTX_REF* ctx) {
  u8 bits[8];
  // The length is saved before padding, because the updates below count the padding too.
  MD5_Encode_Words(bits, ctx->count, 8);
  const u32 index = ctx->count[0] >> 3 & 0x3F;
  // Pads up to byte 56 of a block, so that the 8 length bytes complete it and trigger the last
  // transform. A 3-byte message gets 53 bytes; an index of 60 gets 60, running into one more
  // block.
  MD5_Update_Ctx(ctx, kPadding, index < 56 ? 56 - index : 120 - index);
  MD5_Update_Ctx(ctx, bits, 8);
  MD5_Encode_Words(digest, ctx->state, kMd5Length);
  wipe_object(*ctx);
}

void MD5_Transform_Block(u32 state[4], const u8 block[kMd5BlockLength]) {
  Secret<u32[16]> words;
  MD5_Decode_Words(*words, block, kMd5BlockLength);
  u32 a = state[0], b = state[1], c = state[2], d = state[3];
  for (u32 step = 0; step < 64; ++step) {
    const u32 round = step / 16;
    // The word index can use the full step, since multiples of 16 vanish in the remainder: step 17
    // takes word (85 + 1) % 16 = 6.
    u32 mixed = 0, word = 0;
    switch (round) {
      case 0:
        mixed = (b & c) | (~b & d);
        word = step;
        break;
      case 1:
        mixed = (b & d) | (c & ~d);
        word = (5 * step + 1) % 16;
        break;
      case 2:
        mixed = b ^ c ^ d;
        word = (3 * step + 5) % 16;
        break;
      default:
        mixed = c ^ (b | ~d);
        word = 7 * step % 16;
        break;
    }
    const u32 rotated = b + rotate_left(a + mixed + kSines[step] + (*words)[word], kShifts[round][step % 4]);
    a = d;
    d = c;
    c = b;
    b = rotated;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void MD5_Encode_Words(u8* bytes, const u32* words, u32 byte_count) {
  // Lowest byte first: 0x67452301 becomes 01 23 45 67.
  for (u32 i = 0; i < byte_count; ++i) bytes[i] = static_cast<u8>(words[i / 4] >> (8 * (i % 4)));
}

void MD5_Decode_Words(u32* words, const u8* bytes, u32 byte_count) {
  for (u32 i = 0; i < byte_count / 4; ++i) {
    // Widening to u32 before shifting keeps a high byte out of the sign bit of an int.
    words[i] = u32{bytes[4 * i]} | u32{bytes[4 * i + 1]} << 8 | u32{bytes[4 * i + 2]} << 16 |
               u32{bytes[4 * i + 3]} << 24;
  }
}

void MD5_Copy_Bytes(u8* dst, const u8* src, u32 len) {
  for (u32 i = 0; i < len; ++i) dst[i] = src[i];
}

void MD5_Set_Bytes(u8* dst, u8 value, u32 len) {
  for (u32 i = 0; i < len; ++i) dst[i] = value;
}

}  // namespace kfo
