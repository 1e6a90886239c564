#include "cryptsvc/cacrypt/container.h"

#include <gmock/gmock.h>

#include "platform/text.h"

namespace {

using cryptsvc::ContainerParts;

// Hexadecimal digits, spaces between them for legibility.
std::vector<u8> from_hex(std::string_view text) {
  std::string digits(text);
  std::erase(digits, ' ');
  std::vector<u8> bytes(digits.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = platform::parse_integer<u8>(digits.substr(2 * i, 2), 16).value();
  return bytes;
}

std::string to_hex(Bytes bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const u8 byte : bytes) text += {kDigits[byte >> 4], kDigits[byte & 0x0F]};
  return text;
}

struct Read {
  u32 cipher_parameter, sign_algorithm;
  std::string envelope, signature;  // hex, or "absent"
};

Read described(const ContainerParts& parts) {
  const auto hex = [](const std::optional<Bytes>& part) { return part ? to_hex(*part) : "absent"; };
  return {parts.cipher_parameter, parts.sign_algorithm, hex(parts.envelope), hex(parts.signature)};
}

MATCHER_P4(Parts, cipher, algorithm, envelope, signature, "") {
  return arg.cipher_parameter == u32(cipher) && arg.sign_algorithm == u32(algorithm) &&
         arg.envelope == envelope && arg.signature == signature;
}

TEST(Container, ReadsBothCombinedLayoutsByTheirTables) {
  const struct {
    const char* container;
    Read expected;
  } cases[] = {
      // Version 2: 2, E, cipher parameter, envelope, algorithm, signature.
      {"02000000 03000000 09000000 aabbcc 03000000 dd ee", {9, 3, "aabbcc", "ddee"}},
      // E = N - 16: an empty signature.
      {"02000000 01000000 00000000 aa 03000000", {0, 3, "aa", ""}},
      // E at least N - 4 is N - 14, which leaves no room for the algorithm: the envelope alone.
      {"02000000 ffffffff 00000000 aabbccdd", {0, 2, "aabb", "absent"}},
      // Twelve bytes hold an empty envelope and no algorithm; fourteen with E too large, an empty one.
      {"02000000 00000000 05000000", {5, 2, "", "absent"}},
      {"02000000 ffffffff 00000000 aabb", {0, 2, "", "absent"}},
      {"02000000 ffffffff 00000000 aa", {0, 2, "absent", "absent"}},
      // Too short for E to fit in.
      {"02000000 09000000 00000000 aabbcc 03000000", {0, 2, "absent", "absent"}},
      {"02000000 00000000 000000", {0, 2, "absent", "absent"}},
      // Old: E, envelope, signature; the algorithm is 2.
      {"03000000 aabbcc dd", {0, 2, "aabbcc", "dd"}},
      {"00000000", {0, 2, "absent", "absent"}},
      {"01000000 aabb", {0, 2, "aa", "bb"}},
      // Old with E at least N - 4: E = N - 14, and the last ten bytes are the signature.
      {"0b000000 aa 00010203040506070809", {0, 2, "aa", "00010203040506070809"}},
      // One less than N - 4 is taken as it stands.
      {"0a000000 aa 00010203040506070809", {0, 2, "aa000102030405060708", "09"}},
      // Fourteen bytes are just enough for the rule: an empty envelope.
      {"0a000000 00010203040506070809", {0, 2, "", "00010203040506070809"}},
      // ... which a container under 14 bytes does not have room for.
      {"0a000000 aabbcc", {0, 2, "absent", "absent"}},
      {"020000", {0, 2, "absent", "absent"}},
      {"", {0, 2, "absent", "absent"}},
  };
  for (const auto& [container, expected] : cases) {
    const std::vector<u8> bytes = from_hex(container);
    EXPECT_THAT(
        described(cryptsvc::read_combined(bytes)),
        Parts(expected.cipher_parameter, expected.sign_algorithm, expected.envelope, expected.signature))
        << container;
  }
}

TEST(Container, ReadsTheSplitFilesWhateverTheirVersionsSay) {
  const std::vector<u8> envelope = from_hex("07000000 05000000 aabb"),
                        signature = from_hex("01000000 03000000 cc");
  EXPECT_THAT(described(cryptsvc::read_split(envelope, signature)), Parts(5, 3, "aabb", "cc"));
  // Files of their two numbers alone hold empty parts.
  const std::vector<u8> fields = from_hex("02000000 06000000");
  EXPECT_THAT(described(cryptsvc::read_split(fields, fields)), Parts(6, 6, "", ""));
  const std::vector<u8> short_file = from_hex("02000000 030000");
  EXPECT_THAT(described(cryptsvc::read_split(short_file, signature)), Parts(0, 3, "absent", "cc"));
  EXPECT_THAT(described(cryptsvc::read_split(envelope, short_file)), Parts(5, 2, "aabb", "absent"));
}

}  // namespace
