/*
 * Checks the conversions between decimal text and big-endian octets in both directions, first on
 * small fixed cases, then against OpenSSL's big numbers and Python's integers as independent
 * references. Accepted values are mostly sent through one direction and back, so the two
 * conversions also check each other. The remaining cases probe the limits of 128 digits and 128
 * octets, where a longer input must give an error code.
 */
#include "tsapi/kfo/x509/decimal.h"

#include <openssl/bn.h>

#include <gmock/gmock.h>

#include <sstream>
#include <string>

#include "tests/support/hex.h"
#include "tests/support/host.h"
#include "tests/support/temp_folder.h"

namespace kfo {
namespace {

using support::from_hex;
using support::to_hex;

TEST(Decimal, TextsToBytes) {
  struct Case {
    std::string text;
    const char* bytes;
  };
  // Zero and empty differ here: "0" gives one 00 octet, while "" gives none. Zeros in front add no
  // octets, so "000123" gives just 7B.
  for (const auto& [text, bytes] :
       {Case{"256", "01 00"}, Case{"255", "FF"}, Case{"0", "00"}, Case{"", ""}, Case{"000123", "7B"},
        Case{"1461501637330902918203684832716283019655932542975",
             "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"}}) {
    u8 out[54];
    // Starts nonzero so that the empty text passes only if the call itself sets the length to 0.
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
  // A zero octet gives empty text, not "0", so this direction does not mirror the other for zero.
  for (const auto& [bytes, text] : {Case{"01 00", "256"}, Case{"00 01", "1"}, Case{"00", ""},
                                    Case{"FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
                                         "1461501637330902918203684832716283019655932542975"}}) {
    const std::vector<u8> in = from_hex(bytes);
    // The array holds 128 digits and the terminator. The "x" must be overwritten even when the
    // result is empty.
    char out[129] = "x";
    ASSERT_EQ(Bin_To_DecStr(in.data(), static_cast<i32>(in.size()), out), 0u) << bytes;
    EXPECT_EQ(out, text) << bytes;
    u8 back[54];
    u32 length = 0;
    // Empty text would come back as no octets rather than 00, so zero is left out of the round
    // trip.
    if (!text.empty()) {
      ASSERT_EQ(DecStr_To_Bin(out, back, &length), 0u);
      // Octets come back without padding: 00 01 becomes "1" and then 01, so one front zero is
      // dropped from the expected value.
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
    // Starting from null makes BN_dec2bn allocate the number, which BN_free releases below.
    BIGNUM* value = nullptr;
    BN_dec2bn(&value, text.c_str());
    std::vector<u8> bytes(static_cast<size_t>(BN_num_bytes(value)));
    BN_bn2bin(value, bytes.data());
    BN_free(value);
    return bytes;
  };
  const std::string largest(128, '9'), over = "1" + std::string(128, '0');
  // Both values need 54 octets, so the octet count alone cannot tell the accepted one from the
  // refused one.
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

// Python's integers witness both directions, for numbers of every octet count up to the longest: the largest
// of 128 digits (in 54 octets) is taken, and the smallest of 129 is refused.
TEST(Decimal, AgreesWithPythonUpToTheLongestNumbers) {
  const support::TempFolder temp;
  // The fixed seed keeps the table repeatable. Setting the top bit makes each random value exactly
  // n octets long, with no zero in front to upset the comparison of hex.
  const std::string table = support::run_on_host(temp, R"(python3 -c '
import random
random.seed(145)
values = [1, 9, 10, 255, 256, 65535, 10**127, 10**128 - 1, 10**128, 2**421, 2**424 - 1]
values += [random.getrandbits(8 * n) | 1 << (8 * n - 1) for n in range(1, 55)]
for v in values:
    print(" ".join("%02X" % b for b in v.to_bytes((v.bit_length() + 7) // 8, "big")) + "|" + str(v))
')");
  std::istringstream lines(table);
  int taken = 0, refused = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t bar = line.find('|');
    const std::string hex = line.substr(0, bar), digits = line.substr(bar + 1);
    const std::vector<u8> bytes = from_hex(hex);
    char text[200] = {};
    u8 back[64];
    u32 length = 0;
    if (digits.size() > kMaxDecimalDigits) {
      ++refused;
      EXPECT_EQ(Bin_To_DecStr(bytes.data(), static_cast<i32>(bytes.size()), text), 1u) << hex;
      EXPECT_EQ(DecStr_To_Bin(digits.c_str(), back, &length), 1u) << digits;
      continue;
    }
    ++taken;
    ASSERT_EQ(Bin_To_DecStr(bytes.data(), static_cast<i32>(bytes.size()), text), 0u) << hex;
    EXPECT_EQ(text, digits) << hex;
    ASSERT_EQ(DecStr_To_Bin(digits.c_str(), back, &length), 0u) << digits;
    EXPECT_EQ(to_hex({back, length}), hex) << digits;
  }
  // The table has 11 fixed and 54 random values, 65 in all. Refused are 10**128 and the random
  // 54-octet value, which is at least 2**431 and so has 130 digits. The totals also catch an empty
  // or short table, which the loop alone would pass.
  EXPECT_EQ(taken, 63);
  EXPECT_EQ(refused, 2);
}

// Zeros in front count towards the limits, and a refusal writes nothing.
TEST(Decimal, LeadingZerosCountTowardsTheLimits) {
  u8 out[54];
  u32 length = 99;
  EXPECT_EQ(DecStr_To_Bin((std::string(127, '0') + "7").c_str(), out, &length), 0u);
  EXPECT_EQ(to_hex({out, length}), "07");
  length = 99;
  EXPECT_EQ(DecStr_To_Bin((std::string(128, '0') + "7").c_str(), out, &length), 1u);
  EXPECT_EQ(length, 99u);

  // The value is only 7, so the refusal must come from the count of 129 octets.
  std::vector<u8> octets(129, 0);
  octets.back() = 7;
  char text[kMaxDecimalDigits + 1] = {};
  u32 digits = 99;
  EXPECT_EQ(Bin_To_Dec(octets.data(), 129, text, &digits), kDecimalTooLong);
  EXPECT_EQ(digits, 99u);
}

}  // namespace
}  // namespace kfo
