#include "tsapi/kfo/asn1/bmp_string.h"

#include <gmock/gmock.h>

#include "tests/support/hex.h"
#include "tests/support/host.h"
#include "tests/support/kfo_fixture.h"
#include "tests/support/temp_folder.h"
#include "tsapi/kfo/asn1/error_log.h"
#include "tsapi/kfo/asn1/owned.h"

namespace kfo {
namespace {

using support::from_hex;
using support::to_hex;
using BmpString = support::KfoTest;

std::string encoded(const std::string& gb_hex) {
  const std::vector<u8> text = from_hex(gb_hex);
  Owned<DATA_BUFFER> der;
  if (ASN1_Encode_BMPString(size32(text), text.data(), der.out()) != kOk)
    return "failed " + support::logged();
  return to_hex(view(*der));
}

std::string decoded(const std::string& der_hex) {
  const std::vector<u8> der = from_hex(der_hex);
  Owned<DATA_BUFFER> text;
  if (ASN1_Decode_BMPString(size32(der), der.data(), text.out()) != kOk) return "failed " + support::logged();
  return to_hex(view(*text));
}

TEST_F(BmpString, EncodesGbTextByThePublishedMapping) {
  struct Case {
    const char* gb;
    const char* der;
  };
  for (const auto& [gb, der] : {
           Case{"D6 D0 CE C4", "1E 04 4E 2D 65 87"},  // 中文
           Case{"41 62", "1E 04 00 41 00 62"},        // ASCII letters
           Case{"A1 E3", "1E 02 00 B0"},              // the degree sign
           Case{"A1 A4 A1 AA", "1E 04 30 FB 20 15"},  // where code page 936 differs
           Case{"A2 A1", "1E 02 CD CD"},              // a GB2312 cell without a character
           Case{"81 40", "1E 02 CD CD"},              // a GBK pair
           Case{"B0 40", "1E 02 CD CD"},              // a GBK pair whose low bits name B0 C0
           Case{"B0 C0", "1E 02 88 84"},              // B0 C0 itself
           Case{"41 D6", "1E 04 00 41 CD CD"},        // a first byte at the end, without its second
           Case{"80 41 7F", "1E 04 CD CD 00 7F"},     // 80 is a first byte, and takes the next byte along
       }) {
    EXPECT_EQ(encoded(gb), der) << gb;
  }
  EXPECT_EQ(encoded(""), "failed (157, 1, data length equal zero)");
}

TEST_F(BmpString, DecodesToGbText) {
  struct Case {
    const char* der;
    const char* gb;
  };
  for (const auto& [der, gb] : {
           Case{"1E 04 4E 2D 65 87", "D6 D0 CE C4"}, Case{"1E 04 00 41 00 62", "41 62"},
           Case{"1E 02 00 B0", "A1 E3"},           // a GB2312 character below U+0100 keeps its pair
           Case{"1E 02 00 E9", "A8 A6"},           // so is U+00E9
           Case{"1E 02 00 41", "41"},              // ASCII stays single bytes
           Case{"1E 02 00 C0", "CD CD"},           // other values below U+0100 are unmapped ones,
           Case{"1E 04 00 C0 00 41", "CD CD 41"},  // so that they take no byte after them
           Case{"1E 02 00 80", "CD CD"},           // the first of them
           Case{"1E 02 AC 00", "CD CD"},           // a character outside GB2312
           Case{"1E 04 30 FB 20 15", "A1 A4 A1 AA"},
           Case{"1E 03 4E 2D 65", "D6 D0"},                     // a last octet without its partner
           Case{"1E 00", ""}, Case{"1E 81 02 4E 2D", "D6 D0"},  // a long length field
       }) {
    EXPECT_EQ(decoded(der), gb) << der;
  }
  EXPECT_EQ(decoded("1E"), "failed (156, 1, data length less than 2)");
  EXPECT_EQ(decoded("0C 02 4E 2D"), "failed (156, 2, tag type)");
  EXPECT_EQ(decoded("1E 85 00 00 00 00 02"), "failed (156, 3, data length)");
  EXPECT_EQ(decoded("1E 81 03 4E 2D"), "failed (156, 4, data length)");
  EXPECT_EQ(decoded("1E 03 4E 2D"), "failed (156, 5, data length)");
}

TEST_F(BmpString, EveryGb2312CharacterComesBackUnlessItLiesBelow0100) {
  int below = 0;
  for (int first = 0xA1; first <= 0xFE; ++first) {
    for (int second = 0xA1; second <= 0xFE; ++second) {
      const u8 pair[] = {static_cast<u8>(first), static_cast<u8>(second)};
      Owned<DATA_BUFFER> der, back;
      ASSERT_EQ(ASN1_Encode_BMPString(2, pair, der.out()), kOk);
      if (der->data[2] == 0xCD && der->data[3] == 0xCD) continue;
      if (der->data[2] == 0) ++below;
      ASSERT_EQ(ASN1_Decode_BMPString(der->length, der->data, back.out()), kOk);
      ASSERT_EQ(to_hex(view(*back)), to_hex(pair));
    }
  }
  EXPECT_EQ(below, 19);
}

// Python's codecs witness the mapping; the GBK decoder, that no byte joins its neighbour's character.
TEST_F(BmpString, EveryCharacterDecodesToOneGbkCharacterOfItsOwn) {
  std::vector<u8> der = {0x1E, 0x83, 0x02, 0x00, 0x00};
  for (u32 unicode = 0; unicode <= 0xFFFF; ++unicode) {
    der.push_back(static_cast<u8>(unicode >> 8));
    der.push_back(static_cast<u8>(unicode));
  }
  Owned<DATA_BUFFER> text;
  ASSERT_EQ(ASN1_Decode_BMPString(size32(der), der.data(), text.out()), kOk) << support::logged();

  const support::TempFolder temp;
  temp.write("text", text_of(view(*text)));
  EXPECT_EQ(support::run_on_host(temp, R"(python3 -c '
import sys
text = open("text", "rb").read()
def expected(unicode):
    if unicode < 0x80:
        return bytes([unicode])
    try:
        return chr(unicode).encode("gb2312")
    except UnicodeEncodeError:
        return b"\xCD\xCD"
if text != b"".join(expected(unicode) for unicode in range(0x10000)):
    sys.exit("not the mapping")
print(len(text.decode("gbk")))
')"),
            "65536\n");
}

TEST_F(BmpString, MemoryRunsOut) {
  const std::vector<u8> text = from_hex("D6 D0");
  support::sweep_allocations([&] {
    Owned<DATA_BUFFER> der;
    return ASN1_Encode_BMPString(size32(text), text.data(), der.out()) == kOk;
  });
  support::sweep_allocations([&] {
    const std::vector<u8> der = from_hex("1E 02 4E 2D");
    Owned<DATA_BUFFER> back;
    return ASN1_Decode_BMPString(size32(der), der.data(), back.out()) == kOk;
  });
}

// Each routine begins a log of its own: a line that an earlier call left is gone, after a success too.
TEST_F(BmpString, EachRoutineClearsTheLogFirst) {
  const std::vector<u8> text = from_hex("D6 D0"), der = from_hex("1E 02 4E 2D");
  Owned<DATA_BUFFER> encoding, back;
  Push_Error_Message(1, 2, "earlier");
  EXPECT_EQ(ASN1_Encode_BMPString(size32(text), text.data(), encoding.out()), kOk);
  EXPECT_EQ(support::logged(), "");
  Push_Error_Message(1, 2, "earlier");
  EXPECT_EQ(ASN1_Decode_BMPString(size32(der), der.data(), back.out()), kOk);
  EXPECT_EQ(support::logged(), "");
}

// Python's codecs witness the encoding of every pair of GB2312 bytes: its character in UTF-16, or CD CD for a
// cell without one.
TEST_F(BmpString, EveryGb2312PairEncodesAsPythonDecodesIt) {
  std::vector<u8> text;
  for (int first = 0xA1; first <= 0xFE; ++first) {
    for (int second = 0xA1; second <= 0xFE; ++second) {
      text.push_back(static_cast<u8>(first));
      text.push_back(static_cast<u8>(second));
    }
  }
  Owned<DATA_BUFFER> der;
  ASSERT_EQ(ASN1_Encode_BMPString(size32(text), text.data(), der.out()), kOk) << support::logged();
  const support::TempFolder temp;
  temp.write("bmp", text_of(view(*der)));
  EXPECT_EQ(support::run_on_host(temp, R"(python3 -c '
import sys
der = open("bmp", "rb").read()
expected = b""
mapped = 0
for first in range(0xA1, 0xFF):
    for second in range(0xA1, 0xFF):
        try:
            expected += bytes([first, second]).decode("gb2312").encode("utf-16-be")
            mapped += 1
        except UnicodeDecodeError:
            expected += b"\xCD\xCD"
if der != bytes([0x1E, 0x82, len(expected) >> 8, len(expected) & 0xFF]) + expected:
    sys.exit("not the mapping")
print(mapped)
')"),
            "7445\n");
}

// ASCII ends at 7F: 80 begins a pair in GB text, and U+0080 is no single byte.
TEST_F(BmpString, SingleBytesEndAt7F) {
  EXPECT_EQ(encoded("7F 80 41"), "1E 04 00 7F CD CD");
  EXPECT_EQ(decoded("1E 04 00 7F 00 80"), "7F CD CD");
}

}  // namespace
}  // namespace kfo
