// The integer and byte types that the whole tree is written in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

// Bytes that belong to someone else.
using Bytes = std::span<const u8>;

inline Bytes bytes_of(std::string_view text) {
  return {reinterpret_cast<const u8*>(text.data()), text.size()};
}

inline std::string_view text_of(Bytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// For the interfaces that count in 32 bits. The caller knows that the size fits.
inline u32 size32(Bytes bytes) { return static_cast<u32>(bytes.size()); }
