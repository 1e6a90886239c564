// PKCS#1 v1.5 padding on its own, with codes of its own: for callers that run the RSA operation themselves.
//
// Key kind 0 is a public-key operation, 1 a private-key one. Padding: kind 0 takes block type 2, kind 1
// types 0 and 1. Unpadding the other way round: kind 1 takes type 2, kind 0 types 0 and 1. Both return 1
// for success.
#pragma once

#include "platform/types.h"

namespace kfo {

inline constexpr u32 kPadOk = 1;
inline constexpr u32 kPadTypeNotAllowed = 0x1000001E;
inline constexpr u32 kPadBadKeyKind = 0x1000001F;
inline constexpr u32 kPadDataTooLong = 0x10000020;
inline constexpr u32 kPadUnknownType = 0x10000021;
inline constexpr u32 kUnpadFirstByte = 0x10000022;
inline constexpr u32 kUnpadBadCount = 0x10000023;
inline constexpr u32 kUnpadNoSeparator = 0x10000024;
inline constexpr u32 kUnpadShortPadding = 0x10000025;
inline constexpr u32 kUnpadBadLength = 0x10000026;
inline constexpr u32 kUnpadShortRandomPadding = 0x10000027;
inline constexpr u32 kUnpadUnknownType = 0x10000028;
// Type 2 draws its padding from the soft device's pool, which the system could not seed.
inline constexpr u32 kPadNoRandom = 0x408;

// Type 0: 00 00, a count byte c, c zeros, 00, data; so it pads with 7 to 255 zeros. Type 1: 00 01, 0xFF
// bytes, 00, data. Type 2: 00 02, random non-zero bytes, 00, data.
u32 PKCS1_Pad_Block(u32 keyKind, u8* block, u32* blockLenOut, const u8* data, u32 dataLen, u32 blockLen,
                    u8 blockType);
// Reads no further than the shorter of the two lengths.
u32 PKCS1_Unpad_Block(u32 keyKind, u8* data, u32* dataLen, const u8* block, u32 inputLen, u32 blockLen);

}  // namespace kfo
