// The signed-envelope container's layouts, as functions of bytes (Kvracrpt.h shows them).
//
// A reader checks every length against the bytes it has: a container too short for its fields gives parts
// that are absent, never bytes outside it.
#pragma once

#include <optional>

#include "platform/types.h"

namespace cryptsvc {

inline constexpr u32 kContainerVersion = 2;
// Layouts without a signature algorithm of their own use this one.
inline constexpr u32 kOldSignAlgorithm = 2;

// Version 2, combined: version, E, cipher parameter, envelope, signature algorithm, signature.
inline constexpr size_t kEnvelopeOffset = 12;
inline constexpr size_t kCombinedFields = 16;
// Old, combined: E, envelope, signature.
inline constexpr size_t kOldEnvelopeOffset = 4;
// Version 2, split: version and cipher parameter (or signature algorithm), then the part.
inline constexpr size_t kSplitFields = 8;

struct ContainerParts {
  u32 cipher_parameter = 0;
  u32 sign_algorithm = kOldSignAlgorithm;
  std::optional<Bytes> envelope;   // absent when the container is too short for it
  std::optional<Bytes> signature;  // absent when it is too short for the signature's fields
};

// A combined container of either layout: version 2 when its first number is 2, else the old one. An envelope
// length of at least N - 4 is taken as N - 14 in both.
ContainerParts read_combined(Bytes container);

// The two files of a version-2 split container, whatever their version fields say.
ContainerParts read_split(Bytes envelope_file, Bytes signature_file);

inline u32 get_u32(const u8* bytes) {
  return u32{bytes[0]} | u32{bytes[1]} << 8 | u32{bytes[2]} << 16 | u32{bytes[3]} << 24;
}

inline void put_u32(u8* bytes, u32 value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<u8>(value >> 8 * i);
}

}  // namespace cryptsvc
