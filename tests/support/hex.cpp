/*
 * Converts between bytes and pairs of hex digits parted by single blanks.
 */
#include "tests/support/hex.h"

#include "platform/text.h"

namespace support {

std::vector<u8> from_hex(std::string_view text) {
  // n bytes take 3n - 1 characters: "30 03" has 5, so (5 + 1) / 3 = 2. Empty text gives none.
  std::vector<u8> bytes((text.size() + 1) / 3);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = platform::parse_integer<u8>(text.substr(3 * i, 2), 16).value();
  }
  return bytes;
}

std::string to_hex(Bytes bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const u8 byte : bytes) text += {' ', kDigits[byte >> 4], kDigits[byte & 0x0F]};
  return text.erase(0, 1);
}

}  // namespace support
