#include "platform/text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Text, FoldingLeavesTheSecondByteOfACharacterAlone) {
  EXPECT_EQ(to_lower("AZ\x81\x41Q\xB0\xA1Z"), "az\x81\x41q\xB0\xA1z");
  EXPECT_FALSE(equal_ignoring_case("\x81\x41", "\x81\x61"));
  EXPECT_EQ(to_lower("A\x81"), "a\x81") << "a character cut in half";
}

}  // namespace
}  // namespace platform
