// For the builders of binary fixtures.
#pragma once

#include <string>

namespace support {

inline std::string little_endian(size_t value, size_t width) {
  std::string bytes;
  for (; bytes.size() < width; value >>= 8) bytes += static_cast<char>(value);
  return bytes;
}

}  // namespace support
