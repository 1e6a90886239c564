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

// The number of bytes, 1 or 2, of the character that a non-empty text begins with.
size_t first_character_size(std::string_view text);

// Folds the letters A to Z and leaves every other character as it is.
std::string to_lower(std::string_view text);
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Removes blanks and control characters at both ends.
std::string_view trim(std::string_view text);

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

}  // namespace platform
