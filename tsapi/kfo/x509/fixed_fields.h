// Bounded copies of the flat functions' arguments into the fixed fields of the user records. A value that
// does not fit is refused and the field left as it was: nothing is cut, nothing is written past a field.
#pragma once

#include <cstring>

#include "platform/types.h"

namespace kfo {

// A text and its NUL into a field of kRoom bytes; a null text is empty.
template <size_t kRoom>
bool put_text(char (&field)[kRoom], const char* text) {
  const size_t length = text ? strnlen(text, kRoom) : 0;
  if (length == kRoom) return false;
  if (length) std::memcpy(field, text, length);
  field[length] = '\0';
  return true;
}

// `count` bytes into a field of kRoom, and the count into `length`.
template <size_t kRoom, typename Length>
bool put_bytes(u8 (&field)[kRoom], Length* length, const u8* bytes, u64 count) {
  if (count > kRoom) return false;
  if (count) std::memcpy(field, bytes, static_cast<size_t>(count));
  *length = static_cast<Length>(count);
  return true;
}

}  // namespace kfo
