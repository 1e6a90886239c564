#include "platform/paths.h"

#include <gtest/gtest.h>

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
  for (const std::string_view name : {"a", ".a", "a..b", " a b", "console.txt", "com10", "coma"}) {
    EXPECT_TRUE(is_plain_file_name(name)) << name;
  }
  for (const std::string_view name :
       {""sv, "."sv, ".."sv, ".. "sv, "a."sv, "a/b"sv, "a\\b"sv, "C:a"sv, "a:stream"sv, "a*"sv, "a\0b"sv,
        "a\nb"sv, "NUL"sv, "con .txt"sv, "Lpt1.tar.gz"sv, "CONOUT$"sv, "a\xD5"sv}) {
    EXPECT_FALSE(is_plain_file_name(name)) << name;
  }
}

}  // namespace
}  // namespace platform
