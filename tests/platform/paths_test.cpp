#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace platform {
namespace {

using namespace std::string_view_literals;

// One character, whose second byte is that of a backslash.
const std::string kTricky = "\xD5\x5C";

TEST(Paths, TheSecondByteOfACharacterIsNoSeparator) {
  EXPECT_EQ(with_trailing_backslash("C:\\" + kTricky), "C:\\" + kTricky + "\\");
  EXPECT_EQ(with_trailing_backslash(kTricky + "\\"), kTricky + "\\");
  EXPECT_EQ(without_trailing_separators("C:\\" + kTricky), "C:\\" + kTricky);
  EXPECT_EQ(without_trailing_separators(kTricky + "\\/\\"), kTricky);
  EXPECT_EQ(without_trailing_separators("/"), "");
  EXPECT_EQ(last_component("a\\b/" + kTricky + ".dbf"), kTricky + ".dbf");
  EXPECT_EQ(folder_of("\xD5\xD5\\x"), "\xD5\xD5\\") << "a second byte that could also be a first";
  EXPECT_TRUE(is_plain_file_name(kTricky));
}

TEST(Paths, APlainNameMeansOneOrdinaryFile) {
  for (const std::string_view name :
       {"a", ".a", "a..b", " a b", "a!~#$%&'()+,;=@[]^`{}", "console.txt", "com10", "coma", "com", "lpt",
        "lpt10.txt", "auxx.txt", "xaux", "nul_", "prn1", "con-1", "clock"}) {
    EXPECT_TRUE(is_plain_file_name(name)) << name;
  }
  for (const std::string_view name :
       {""sv,   "."sv,  ".."sv,   ".. "sv, "a."sv,  "a "sv,  "a/b"sv,  "a\\b"sv, "C:a"sv,   "a:stream"sv,
        "a*"sv, "a?"sv, "a\"b"sv, "a<b"sv, "a>b"sv, "a|b"sv, "a\0b"sv, "a\nb"sv, "a\x1F"sv, "a\xD5"sv}) {
    EXPECT_FALSE(is_plain_file_name(name)) << name;
  }
}

// Windows opens a device for these names, in any case, with any extension and blanks before it.
TEST(Paths, ADeviceNameIsNoPlainName) {
  std::vector<std::string> devices = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
  for (const char* kind : {"com", "lpt"}) {
    for (char digit = '0'; digit <= '9'; ++digit) devices.push_back(kind + std::string(1, digit));
  }
  for (const std::string& device : devices) {
    std::string upper = device;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string mixed = upper;
    mixed[0] = device[0];
    for (const std::string& name : {device, upper, device + ".txt", upper + ".TXT", mixed + ".tar.gz",
                                    device + " .log", " " + device + ".x"}) {
      EXPECT_FALSE(is_plain_file_name(name)) << name;
    }
  }
  EXPECT_FALSE(is_plain_file_name("aux.txt"));
}

}  // namespace
}  // namespace platform
