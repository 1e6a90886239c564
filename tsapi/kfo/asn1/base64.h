// Base64 (RFC 4648), unbroken and in the 64-character lines of PEM.
//
// Each routine clears the error log first. The caller provides the output, with the room given here, and a
// decoder writes its count only on success.
#pragma once

#include "platform/types.h"

namespace kfo {

inline constexpr size_t kPemLineLength = 64;

// The characters that the encoders write, without the NUL and without PEM's header and footer lines.
constexpr size_t base64_length(size_t bytes) { return (bytes + 2) / 3 * 4; }
constexpr size_t pem_length(size_t bytes) {
  return base64_length(bytes) + 2 * ((base64_length(bytes) + kPemLineLength - 1) / kPemLineLength);
}

// The most that the decoders write for a text of that length.
constexpr size_t decoded_room(size_t characters) { return characters / 4 * 3; }

// Always kOk.
u32 base64_encode(const u8* data, u32 length, char* text);

// Skips characters outside the alphabet and stops after a group that holds "=". Up to three characters left
// at the end are ignored; a longer rest that makes no group fails.
u32 base64_decode(const char* text, u8* data, u32* length);

// Every line ends in CR LF, the last one too. An empty header or footer makes no line. Always kOk.
u32 PEM_Encode(const u8* data, u32 length, char* text, u32* text_length, const char* header,
               const char* footer);

// A text without "-" is Base64 throughout. One with "-" must have both its armour lines, whose dashes are
// counted, not compared.
u32 PEM_Decode(const char* text, u32 text_length, u8* data, u32* length);

}  // namespace kfo
