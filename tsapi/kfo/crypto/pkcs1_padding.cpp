/*
 * Builds and takes apart PKCS#1 v1.5 blocks without running RSA itself. Both directions check the
 * key kind and block type through the same rule, then handle the layout of the type: a counted run
 * of zeros, a run of 0xFF or random non-zero bytes, closed by a zero byte before the data. Output
 * lengths are written only on success.
 */
#include "tsapi/kfo/crypto/pkcs1_padding.h"

#include <algorithm>

#include "tsapi/kfo/crypto/bignum.h"
#include "tsapi/kfo/crypto/rsa.h"
#include "tsapi/kfo/crypto/softrsa.h"

namespace kfo {
namespace {

constexpr u32 kPublicKey = 0, kPrivateKey = 1;
constexpr u8 kType0 = 0, kType1 = 1, kType2 = 2;
constexpr u8 kMinCount = 7;
constexpr u32 kMaxCount = 0xFF;

bool allowed(u32 keyKind, u8 type, bool padding) {
  const bool random = type == kType2;
  // Padding with the public key needs the random type and with the private key a fixed one;
  // unpadding reverses this. Any kind but 0 counts as private here, so callers reject unknown
  // kinds first.
  return (keyKind == kPublicKey) == (padding ? random : !random);
}

// Random bytes from the device, each zero among them drawn again until it is not.
bool fill_random_non_zero(u8* bytes, u32 count) {
  if (Soft_Gen_Random(bytes, count) != kSoftOk) return false;
  for (u32 i = 0; i < count; ++i) {
    // A zero inside the padding would be read as the separator when unpadding.
    while (bytes[i] == 0) {
      if (Soft_Gen_Random(bytes + i, 1) != kSoftOk) return false;
    }
  }
  return true;
}

}  // namespace

u32 PKCS1_Pad_Block(u32 keyKind, u8* block, u32* blockLenOut, const u8* data, u32 dataLen, u32 blockLen,
                    u8 blockType) {
  if (keyKind != kPublicKey && keyKind != kPrivateKey) return kPadBadKeyKind;
  if (blockType > kType2) return kPadUnknownType;
  if (!allowed(keyKind, blockType, true)) return kPadTypeNotAllowed;
  // The first test keeps the unsigned subtraction in the second from wrapping.
  if (blockLen < kPkcs1Overhead || dataLen > blockLen - kPkcs1Overhead) return kPadDataTooLong;

  // The data starts at m. For 20 bytes in a block of 128, m is 108: type 0 writes 104 zeros from
  // byte 3, the others 105 bytes from byte 2, and the separator is byte 107.
  const u32 m = blockLen - dataLen;
  // Type 0 tells its padding in one byte, so a block that needs more zeros than that cannot be told.
  if (blockType == kType0 && m - 4 > kMaxCount) return kPadDataTooLong;
  block[0] = 0x00;
  block[1] = blockType;
  switch (blockType) {
    case kType0:
      block[2] = static_cast<u8>(m - 4);
      Mem_Set(block + 3, 0, m - 4);
      break;
    case kType1: Mem_Set(block + 2, 0xFF, m - 3); break;
    default:
      if (!fill_random_non_zero(block + 2, m - 3)) return kPadNoRandom;
      break;
  }
  block[m - 1] = 0x00;
  // The first m bytes are already overwritten, so data must not lie there.
  Mem_Copy(block + m, data, dataLen);
  *blockLenOut = blockLen;
  return kPadOk;
}

u32 PKCS1_Unpad_Block(u32 keyKind, u8* data, u32* dataLen, const u8* block, u32 inputLen, u32 blockLen) {
  const u32 n = std::min(inputLen, blockLen);
  if (n == 0 || block[0] != 0x00) return kUnpadFirstByte;
  if (keyKind != kPublicKey && keyKind != kPrivateKey) return kPadBadKeyKind;
  if (n < 2 || block[1] > kType2) return kUnpadUnknownType;
  const u8 type = block[1];
  if (!allowed(keyKind, type, false)) return kPadTypeNotAllowed;

  u32 start = 0;
  if (type == kType0) {
    if (n < 3) return kUnpadBadCount;
    const u32 count = block[2];
    if (count < kMinCount || count + 3 > n) return kUnpadBadCount;
    for (u32 i = 3; i < count + 3; ++i) {
      if (block[i] != 0) return kUnpadBadCount;
    }
    // A count of 7 puts the separator at byte 10 and the data at 11; a count that fills the block
    // leaves no room for a separator.
    if (count + 3 >= n || block[count + 3] != 0x00) return kUnpadNoSeparator;
    start = count + 4;
  } else {
    if (type == kType2 && inputLen != blockLen) return kUnpadBadLength;
    // The scan halts at byte n - 1 at the latest, and i >= n below covers a block of two bytes.
    u32 i = 2;
    while (i + 1 < n && (type == kType1 ? block[i] == 0xFF : block[i] != 0x00)) ++i;
    if (i >= n || block[i] != 0x00) return kUnpadNoSeparator;
    if (i - 2 < kPkcs1MinPadding) return type == kType1 ? kUnpadShortPadding : kUnpadShortRandomPadding;
    start = i + 1;
  }
  // A separator in the last byte yields an empty message and still succeeds.
  Mem_Copy(data, block + start, n - start);
  *dataLen = n - start;
  return kPadOk;
}

}  // namespace kfo
