#include "tsapi/kfo/x509/decimal.h"

#include <openssl/bn.h>

#include <gmock/gmock.h>

#include <string>

#include "tests/support/hex.h"

namespace kfo {
namespace {

using support::from_hex;
using support::to_hex;

TEST(Decimal, TextsToBytes) {
  struct Case {
    std::string text;
    const char* bytes;
  };
  for (const auto& [text, bytes] :
       {Case{"256", "01 00"}, Case{"255", "FF"}, Case{"0", "00"}, Case{"", ""}, Case{"000123", "7B"},
        Case{"1461501637330902918203684832716283019655932542975",
             "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"}}) {
    u8 out[54];
    u32 length = 99;
    ASSERT_EQ(DecStr_To_Bin(text.c_str(), out, &length), 0u) << text;
    EXPECT_EQ(to_hex({out, length}), bytes) << text;
  }
  u8 out[54];
  u32 length = 0;
  EXPECT_EQ(Dec_To_Bin(std::string(129, '1').c_str(), 129, out, &length), kDecimalTooLong);
}

TEST(Decimal, BytesToTexts) {
  struct Case {
    const char* bytes;
    std::string text;
  };
  for (const auto& [bytes, text] : {Case{"01 00", "256"}, Case{"00 01", "1"}, Case{"00", ""},
                                    Case{"FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
                                         "1461501637330902918203684832716283019655932542975"}}) {
    const std::vector<u8> in = from_hex(bytes);
    char out[129] = "x";
    ASSERT_EQ(Bin_To_DecStr(in.data(), static_cast<i32>(in.size()), out), 0u) << bytes;
    EXPECT_EQ(out, text) << bytes;
    u8 back[54];
    u32 length = 0;
    if (!text.empty()) {
      ASSERT_EQ(DecStr_To_Bin(out, back, &length), 0u);
      EXPECT_EQ(to_hex({back, length}), to_hex(Bytes(in).subspan(in[0] == 0 && in.size() > 1 ? 1 : 0)));
    }
  }
  const std::vector<u8> long_in(129, 1);
  char out[200];
  EXPECT_EQ(Bin_To_DecStr(long_in.data(), 129, out), 1u);
  // 2^(8 * 60) has 145 digits: more than the arrays hold.
  const std::vector<u8> wide(60, 0xFF);
  EXPECT_EQ(Bin_To_DecStr(wide.data(), 60, out), 1u);
}

// The largest value either way is one of 128 digits; OpenSSL gives its octets. A text of 129 digits, and its
// value as octets, are refused; 128 octets are taken, zeros in front and all.
TEST(Decimal, OneHundredAndTwentyEightDigitsEachWay) {
  const auto octets_of = [](const std::string& text) {
    BIGNUM* value = nullptr;
    BN_dec2bn(&value, text.c_str());
    std::vector<u8> bytes(static_cast<size_t>(BN_num_bytes(value)));
    BN_bn2bin(value, bytes.data());
    BN_free(value);
    return bytes;
  };
  const std::string largest(128, '9'), over = "1" + std::string(128, '0');
  const std::vector<u8> largestOctets = octets_of(largest), overOctets = octets_of(over);
  u8 back[64];
  u32 length = 0;
  ASSERT_EQ(DecStr_To_Bin(largest.c_str(), back, &length), 0u);
  EXPECT_EQ(to_hex({back, length}), to_hex(largestOctets));
  char text[200] = "";
  ASSERT_EQ(Bin_To_DecStr(largestOctets.data(), static_cast<i32>(largestOctets.size()), text), 0u);
  EXPECT_EQ(text, largest);

  EXPECT_EQ(DecStr_To_Bin(over.c_str(), back, &length), 1u);
  EXPECT_EQ(Bin_To_DecStr(overOctets.data(), static_cast<i32>(overOctets.size()), text), 1u);

  std::vector<u8> padded(128, 0x00);
  padded.back() = 0x01;
  ASSERT_EQ(Bin_To_DecStr(padded.data(), 128, text), 0u);
  EXPECT_STREQ(text, "1");
}

}  // namespace
}  // namespace kfo
