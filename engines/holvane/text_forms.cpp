#include "engines/holvane/text_forms.h"

#include <algorithm>
#include <array>

namespace holvane {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLine = 64;

constexpr std::array<i16, 256> kValues = [] {
  std::array<i16, 256> values{};
  values.fill(-1);
  for (size_t i = 0; i < kAlphabet.size(); ++i) values[static_cast<u8>(kAlphabet[i])] = static_cast<i16>(i);
  return values;
}();

}  // namespace

size_t pem_length(size_t length) {
  const size_t characters = (length + 2) / 3 * 4;
  return characters + (characters + kLine - 1) / kLine * 2;
}

void pem_encode(Bytes data, char* text) {
  size_t column = 0;
  const auto put = [&](char character) {
    *text++ = character;
    if (++column == kLine) {
      *text++ = '\r';
      *text++ = '\n';
      column = 0;
    }
  };
  for (size_t i = 0; i < data.size(); i += 3) {
    const size_t count = std::min<size_t>(3, data.size() - i);
    u32 group = u32{data[i]} << 16;
    if (count > 1) group |= u32{data[i + 1]} << 8;
    if (count > 2) group |= data[i + 2];
    for (size_t k = 0; k < 4; ++k) put(k <= count ? kAlphabet[group >> (18 - 6 * k) & 0x3F] : '=');
  }
  if (column > 0) {
    *text++ = '\r';
    *text++ = '\n';
  }
}

bool pem_decode(std::string_view text, std::string* data) {
  data->clear();
  u32 group = 0;
  size_t count = 0, padding = 0;
  for (const char character : text) {
    if (character == '\r' || character == '\n') continue;
    if (character == '=') {
      ++padding;
    } else if (padding > 0 || kValues[static_cast<u8>(character)] < 0) {
      return false;
    }
    group = group << 6 | static_cast<u32>(character == '=' ? 0 : kValues[static_cast<u8>(character)]);
    if (++count < 4) continue;
    if (padding > 2) return false;
    const size_t bytes = 3 - padding;
    for (size_t k = 0; k < bytes; ++k) data->push_back(static_cast<char>(group >> (16 - 8 * k) & 0xFF));
    group = 0;
    count = 0;
    if (padding > 0) padding = 3;  // nothing may follow a padded group
  }
  return count == 0;
}

}  // namespace holvane
