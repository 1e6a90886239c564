#include "platform/text.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/types.h"

namespace platform {
namespace {

TEST(Text, ConvertsByCodePage936AndNeverToALookAlike) {
  EXPECT_EQ(gbk_from_utf8("a错误誠"), "a\xB4\xED\xCE\xF3\xD5\x5C");
  EXPECT_EQ(utf8_from_gbk("a\xB4\xED\xCE\xF3\xD5\x5C"), "a错误誠");
  EXPECT_EQ(gbk_from_utf8("aÿ한b"), "a??b");
}

TEST(Text, FoldingLeavesTheSecondByteOfACharacterAlone) {
  EXPECT_EQ(to_lower("AZ\x81\x41Q\xB0\xA1Z"), "az\x81\x41q\xB0\xA1z");
  EXPECT_EQ(to_lower("@[`{az"), "@[`{az");
  EXPECT_FALSE(equal_ignoring_case("\x81\x41", "\x81\x61"));
  EXPECT_TRUE(equal_ignoring_case("Ab\xD5\x5CZ", "aB\xD5\x5Cz"));
  EXPECT_FALSE(equal_ignoring_case("ab", "abc"));
  EXPECT_EQ(to_lower("A\x81"), "a\x81") << "a character cut in half";
}

// A character has two bytes where its first lies in 0x81..0xFE and its second at 0x40 or above.
TEST(Text, CharactersAreFoundWhereTheyBegin) {
  const struct {
    std::string_view text;
    size_t backslash;
  } cases[] = {
      {"\x81\\", std::string_view::npos},
      {"\xFE\\", std::string_view::npos},
      {"\x80\\", 1},
      {"\xFF\\", 1},
      {"\x81\x3F\\", 2},
      {"\x81\x40\\", 2},
      {"\x81\x81\\", 2},
      {"a\\", 1},
      {"\x81", std::string_view::npos},
  };
  for (const auto& [text, backslash] : cases) EXPECT_EQ(find_any(text, "\\"), backslash) << text;
  EXPECT_EQ(first_character_size("\x81\x3F"), 1u);
  EXPECT_EQ(first_character_size("\x81\x40"), 2u);
  EXPECT_EQ(first_character_size("\x81"), 1u);
  EXPECT_EQ(find_any("a:b/c", "/:"), 1u);
}

TEST(Text, TrimsBlanksAndControlCharactersAtBothEnds) {
  EXPECT_EQ(trim("\x01 \t!a b!\x1F\r\n "), "!a b!");
  EXPECT_EQ(trim(" \x01 "), "");
  EXPECT_EQ(trim("\xB0\xA1"), "\xB0\xA1");
}

TEST(Text, NumbersAndHalves) {
  EXPECT_EQ(zero_padded(7, 3), "007");
  EXPECT_EQ(zero_padded(123, 3), "123");
  EXPECT_EQ(zero_padded(12345, 3), "12345");
  EXPECT_EQ(parse_integer<int>("-12"), -12);
  EXPECT_EQ(parse_integer<u8>("ff", 16), 255);
  for (const std::string_view text : {"", "12x", " 12", "256"}) EXPECT_FALSE(parse_integer<u8>(text)) << text;

  const Halves pair = cut("key:=a:=b", ":=");
  EXPECT_TRUE(pair.found);
  EXPECT_EQ(pair.before, "key");
  EXPECT_EQ(pair.after, "a:=b");
  const Halves none = cut("key", ":=");
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.before, "key");
  EXPECT_EQ(none.after, "");
  EXPECT_EQ(slice("abc", 1, 5), "bc");
  EXPECT_EQ(slice("abc", 5, 1), "");
  EXPECT_EQ(up_to_nul(std::string_view("ab\0c", 4)), "ab");
}

// Fixed fields get a text and its NUL, and nothing past their room: each buffer has exactly that room.
TEST(Text, FixedFieldsHoldWhatFitsAndNoMore) {
  char field[4];
  EXPECT_TRUE(copy_text(field, "abc"));
  EXPECT_EQ(std::string(field), "abc");
  EXPECT_FALSE(copy_text(field, "abcd"));

  const struct {
    std::string_view text;
    size_t room;
    std::string kept;
  } cases[] = {
      {"abc", 4, "abc"},       {"abcd", 4, "abc"}, {"a\xB0\xA1", 4, "a\xB0\xA1"},
      {"ab\xB0\xA1", 4, "ab"}, {"", 1, ""},        {"abc", 1, ""},
  };
  for (const auto& [text, room, kept] : cases) {
    std::vector<char> buffer(room, 'x');
    copy_text_cut(text, buffer.data(), room);
    EXPECT_EQ(std::string(buffer.data(), room), kept + std::string(room - kept.size(), '\0')) << text;
  }
  copy_text_cut("abc", nullptr, 0);
}

}  // namespace
}  // namespace platform
