#include "tsapi/kfo/asn1/base64.h"

#include <algorithm>
#include <array>

#include "tsapi/kfo/asn1/error_log.h"

namespace kfo {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr size_t kBytesPerLine = kPemLineLength / 4 * 3;
constexpr size_t kArmourDashes = 5;

constexpr u8 kSkipped = 0xFF;
constexpr std::array<u8, 256> kSextets = [] {
  std::array<u8, 256> sextets{};
  sextets.fill(kSkipped);
  for (u8 value = 0; const char c : kAlphabet) sextets[static_cast<u8>(c)] = value++;
  sextets[kPad] = 0;
  return sextets;
}();

char* write_groups(Bytes data, char* out) {
  for (size_t at = 0; at < data.size(); at += 3) {
    const size_t count = std::min<size_t>(3, data.size() - at);
    u32 group = 0;
    for (size_t i = 0; i < count; ++i) group |= u32{data[at + i]} << (16 - 8 * i);
    for (size_t i = 0; i < 4; ++i) *out++ = i <= count ? kAlphabet[group >> (18 - 6 * i) & 0x3F] : kPad;
  }
  return out;
}

char* end_line(char* out) { return std::copy_n("\r\n", 2, out); }

char* write_armour(std::string_view line, char* out) {
  return line.empty() ? out : end_line(std::ranges::copy(line, out).out);
}

struct Decoded {
  u32 length;
  bool ran_out_in_a_group;
};

Decoded read_groups(std::string_view text, u8* out) {
  u32 length = 0;
  for (int pads = 0; pads == 0 && text.size() >= 4;) {
    u32 group = 0;
    for (int places = 0; places < 4; text.remove_prefix(1)) {
      if (text.empty()) return {length, true};
      const u8 sextet = kSextets[static_cast<u8>(text.front())];
      if (sextet == kSkipped) continue;
      group = group << 6 | sextet;
      pads += text.front() == kPad;
      ++places;
    }
    for (int i = 0; i < 3 - pads; ++i) out[length++] = static_cast<u8>(group >> (16 - 8 * i));
  }
  return {length, false};
}

}  // namespace

u32 base64_encode(const u8* data, u32 length, char* text) {
  Clear_Error_Messages();
  *write_groups({data, length}, text) = '\0';
  return kOk;
}

u32 base64_decode(const char* text, u8* data, u32* length) {
  Clear_Error_Messages();
  const Decoded decoded = read_groups(text, data);
  if (decoded.ran_out_in_a_group) return fail(151, 1, "base64 decode, not 4");
  *length = decoded.length;
  return kOk;
}

u32 PEM_Encode(const u8* data, u32 length, char* text, u32* text_length, const char* header,
               const char* footer) {
  Clear_Error_Messages();
  char* out = write_armour(header, text);
  for (Bytes rest{data, length}; !rest.empty();) {
    const Bytes line = rest.first(std::min(rest.size(), kBytesPerLine));
    out = end_line(write_groups(line, out));
    rest = rest.subspan(line.size());
  }
  out = write_armour(footer, out);
  *out = '\0';
  *text_length = static_cast<u32>(out - text);
  return kOk;
}

u32 PEM_Decode(const char* text, u32 text_length, u8* data, u32* length) {
  Clear_Error_Messages();
  constexpr size_t kNone = std::string_view::npos;
  std::string_view body(text, text_length);
  if (const size_t header = body.find('-'); header != kNone) {
    const size_t header_end = body.find('-', header + kArmourDashes);
    if (header_end == kNone) return fail(155, 2, "not find second ----- ");
    const size_t start = header_end + kArmourDashes;
    const size_t footer = body.find('-', start);
    if (footer == kNone) return fail(155, 3, "not find three ----- ");
    body = body.substr(start, footer - start);
  }
  // Line ends may trail the last group in any number, so running out is no failure here.
  *length = read_groups(body, data).length;
  return kOk;
}

}  // namespace kfo
