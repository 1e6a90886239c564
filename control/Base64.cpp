#include "control/Base64.h"

#include <algorithm>
#include <array>

#include "platform/types.h"

namespace control {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

u32 value_of(char character) {
  static constexpr std::array<u8, 256> kValues = [] {
    std::array<u8, 256> values{};
    values.fill(0xFF);
    for (size_t i = 0; i < kAlphabet.size(); ++i) values[static_cast<u8>(kAlphabet[i])] = static_cast<u8>(i);
    return values;
  }();
  return kValues[static_cast<u8>(character)];
}

void encode_group(const char* bytes, char* out) {
  const u32 a = static_cast<u8>(bytes[0]), b = static_cast<u8>(bytes[1]), c = static_cast<u8>(bytes[2]);
  out[0] = kAlphabet[a >> 2];
  out[1] = kAlphabet[(a << 4 | b >> 4) & 0x3F];
  out[2] = kAlphabet[(b << 2 | c >> 6) & 0x3F];
  out[3] = kAlphabet[c & 0x3F];
}

std::array<char, 3> decode_group(const char* text) {
  const u32 w = value_of(text[0]), x = value_of(text[1]), y = value_of(text[2]), z = value_of(text[3]);
  return {static_cast<char>(w << 2 | x >> 4), static_cast<char>(x << 4 | y >> 2),
          static_cast<char>(y << 6 | z)};
}

}  // namespace

size_t Base64EncodedLength(size_t count) { return (count + 2) / 3 * 4; }

size_t Base64DecodedLength(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return 0;
  const size_t whole = text.size() / 4 * 3;
  if (text[text.size() - 2] == kPad) return whole - 2;
  return text.back() == kPad ? whole - 1 : whole;
}

void Base64EncodeBuffer(const char* bytes, size_t count, char* destination) {
  for (; count >= 3; count -= 3, bytes += 3, destination += 4) encode_group(bytes, destination);
  if (count == 0) return;
  char last[3] = {};
  std::copy_n(bytes, count, last);
  encode_group(last, destination);
  std::fill(destination + count + 1, destination + 4, kPad);
}

void Base64DecodeBuffer(const char* text, size_t length, char* destination) {
  for (size_t left = Base64DecodedLength({text, length}); left > 0; text += 4) {
    const size_t count = std::min<size_t>(left, 3);
    destination = std::copy_n(decode_group(text).begin(), count, destination);
    left -= count;
  }
}

std::string Base64EncodeString(std::string_view bytes) {
  std::string text(Base64EncodedLength(bytes.size()), '\0');
  Base64EncodeBuffer(bytes.data(), bytes.size(), text.data());
  return text;
}

std::string Base64DecodeString(std::string_view text) {
  std::string bytes(Base64DecodedLength(text), '\0');
  Base64DecodeBuffer(text.data(), text.size(), bytes.data());
  return bytes;
}

}  // namespace control
