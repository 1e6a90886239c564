#include "tsapi/kfo/asn1/error_log.h"

#include <thread>
#include <vector>

#include "tests/support/kfo_fixture.h"

namespace kfo {
namespace {

using ErrorLog = support::KfoTest;

TEST_F(ErrorLog, JoinsItsLinesAndLeavesTheOutputAloneWhenEmpty) {
  char text[kErrorTextRoom] = "untouched";
  Get_Error_Messages(text);
  EXPECT_STREQ(text, "untouched");

  Push_Error_Message(132, 1, "malloc");
  Push_Error_Message(0xFFFFFFFF, 2, "%s");
  Get_Error_Messages(text);
  EXPECT_STREQ(text, "func_no = 132 err_no = 1 err_msg = malloc\nfunc_no = -1 err_no = 2 err_msg = %s\n");
}

TEST_F(ErrorLog, KeepsTheFirstSixteenLinesWithinTheStatedRoom) {
  const std::string long_text(200, 'x');
  for (u32 line = 1; line <= 17; ++line) Push_Error_Message(line, 1, long_text.c_str());
  std::vector<char> text(2033);
  Get_Error_Messages(text.data());
  EXPECT_THAT(text.data(),
              testing::AllOf(testing::StartsWith("func_no = 1 "), testing::HasSubstr("func_no = 16 "),
                             testing::Not(testing::HasSubstr("func_no = 17 "))));
}

// A line is at most 127 characters: one of exactly 127 stays whole, with its line feed, and one character
// more costs the line feed. Sixteen of the longest fill the stated room to its last character, and the text
// ends in its NUL right after the last line, whatever the buffer held.
TEST_F(ErrorLog, LinesOfAtMost127CharactersEndInANulRightAfterTheLast) {
  const std::string fits(93, 'f'), over(94, 'o');
  const std::string line = "func_no = 1 err_no = 1 err_msg = " + fits + "\n";
  ASSERT_EQ(line.size(), 127U);
  Push_Error_Message(1, 1, fits.c_str());
  Push_Error_Message(1, 1, over.c_str());
  std::vector<char> text(kErrorTextRoom, '\xCC');
  Get_Error_Messages(text.data());
  const std::string cut = "func_no = 1 err_no = 1 err_msg = " + over;
  EXPECT_EQ(std::string(text.data(), line.size() + cut.size() + 1), line + cut + '\0');

  Clear_Error_Messages();
  for (int i = 0; i < 17; ++i) Push_Error_Message(1, 1, fits.c_str());
  std::fill(text.begin(), text.end(), '\xCC');
  Get_Error_Messages(text.data());
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += line;
  ASSERT_EQ(sixteen.size() + 1, kErrorTextRoom);
  EXPECT_EQ(std::string(text.data(), text.size()), sixteen + '\0');
}

TEST_F(ErrorLog, HoldsOnlyWholeLinesWhenThreadsShareIt) {
  std::vector<std::jthread> threads;
  for (const char* text : {"a", "bb", "ccc", "dddd"}) {
    threads.emplace_back([text] {
      for (int round = 0; round < 200; ++round) {
        Clear_Error_Messages();
        for (int line = 0; line < 10; ++line) Push_Error_Message(7, 7, text);
        std::string lines = support::logged();
        for (const std::string whole : {"(7, 7, a)", "(7, 7, bb)", "(7, 7, ccc)", "(7, 7, dddd)"}) {
          for (size_t at; (at = lines.find(whole)) != std::string::npos;) lines.erase(at, whole.size());
        }
        ASSERT_EQ(lines, "");
      }
    });
  }
}

}  // namespace
}  // namespace kfo
