// Helpers for 8-bit text, which is GBK throughout the libraries. None depends on the machine's locale.
//
// The second byte of a GBK character lies in 0x40..0xFE, so it can look like a letter or a backslash.
// Anything that looks for those walks the text by characters. Blanks, digits and most punctuation lie below
// 0x40 and may be searched for bytewise.
#pragma once

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// To and from code page 936. A character that the other side lacks becomes "?".
std::string gbk_from_utf8(std::string_view text);
std::string utf8_from_gbk(std::string_view text);

// The number of bytes, 1 or 2, of the character that a non-empty text begins with.
size_t first_character_size(std::string_view text);

// Where one of these ASCII characters first stands as a character of its own, or npos.
size_t find_any(std::string_view text, std::string_view characters);

// Folds the letters A to Z and leaves every other character as it is.
std::string to_lower(std::string_view text);
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Removes blanks and control characters at both ends.
std::string_view trim(std::string_view text);

// At most `count` bytes from `offset` on: fewer, or none, where the text ends sooner.
inline std::string_view slice(std::string_view text, size_t offset, size_t count) {
  return text.substr(std::min(offset, text.size()), count);
}

inline std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

// A number in decimal, with zeros in front up to that width.
std::string zero_padded(int number, size_t width);

// The parts of a text on either side of the first `separator`. Without one, all of it is `before`.
struct Halves {
  std::string_view before;
  std::string_view after;
  bool found;
};
Halves cut(std::string_view text, std::string_view separator);

// The number that the whole text spells, if it does and the number fits.
template <typename Integer>
std::optional<Integer> parse_integer(std::string_view text, int base = 10) {
  Integer value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

// Copies a text and a NUL into a fixed field. A text that does not fit is refused, never cut.
template <size_t kRoom>
[[nodiscard]] bool copy_text(char (&field)[kRoom], std::string_view text) {
  if (text.size() >= kRoom) return false;
  *std::copy(text.begin(), text.end(), field) = '\0';
  return true;
}

// Copies a text and a NUL into a fixed field of `room` bytes, cut at a character's boundary if it is too
// long; the rest of the field is zeros.
void copy_text_cut(std::string_view text, char* field, size_t room);

}  // namespace platform
