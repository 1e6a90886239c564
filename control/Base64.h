// Base64 (RFC 4648) in one unbroken line, the form in which the page and the control exchange bytes.
//
// The decoder goes by the text's length alone. It skips nothing and rejects nothing: a character outside the
// alphabet spoils its group, and a length that is no multiple of four gives no bytes at all.
#pragma once

#include <string>
#include <string_view>

namespace control {

size_t Base64EncodedLength(size_t count);
size_t Base64DecodedLength(std::string_view text);

// The destination has the room that the length function gives. No NUL is written.
void Base64EncodeBuffer(const char* bytes, size_t count, char* destination);
void Base64DecodeBuffer(const char* text, size_t length, char* destination);

std::string Base64EncodeString(std::string_view bytes);
std::string Base64DecodeString(std::string_view text);

}  // namespace control
