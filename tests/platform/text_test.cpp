#include "platform/text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Text, ConvertsByCodePage936AndNeverToALookAlike) {
  EXPECT_EQ(gbk_from_utf8("a错误誠"), "a\xB4\xED\xCE\xF3\xD5\x5C");
  EXPECT_EQ(utf8_from_gbk("a\xB4\xED\xCE\xF3\xD5\x5C"), "a错误誠");
  EXPECT_EQ(gbk_from_utf8("aÿ한b"), "a??b");
}

TEST(Text, FoldingLeavesTheSecondByteOfACharacterAlone) {
  EXPECT_EQ(to_lower("AZ\x81\x41Q\xB0\xA1Z"), "az\x81\x41q\xB0\xA1z");
  EXPECT_FALSE(equal_ignoring_case("\x81\x41", "\x81\x61"));
  EXPECT_EQ(to_lower("A\x81"), "a\x81") << "a character cut in half";
}

}  // namespace
}  // namespace platform
