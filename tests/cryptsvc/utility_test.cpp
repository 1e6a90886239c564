#include "cryptsvc/utility.h"

#include <gmock/gmock.h>

#include "cryptsvc/include/Kvracrpt.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using namespace cryptsvc;
using support::TempFolder;

TEST(LibraryBlocks, AreZeroAndComeBackThroughTheLibrary) {
  void* block = &block;
  EXPECT_TRUE(AllocBlock(&block, 0));
  EXPECT_EQ(block, nullptr);
  EXPECT_TRUE(FreeBlock(nullptr));
  ASSERT_TRUE(GetBlock(&block, 100));
  EXPECT_THAT(std::vector<u8>(static_cast<u8*>(block), static_cast<u8*>(block) + 100), testing::Each(0));
  EXPECT_TRUE(FreeBlock(block));
  void* unchanged = &unchanged;
  EXPECT_FALSE(AllocBlock(&unchanged, -1));
  EXPECT_EQ(unchanged, &unchanged);
}

TEST(FixedWidthTexts, PadTrimAndCut) {
  EXPECT_EQ(ZeroPad(" 12 \t", 4), "0012");
  EXPECT_EQ(PadLeft("123456", 4, '0'), "123456");
  EXPECT_EQ(PadLeft("", 3, '#'), "###");
  EXPECT_EQ(RightStr("123456", 4), "3456");
  EXPECT_EQ(RightStr("12", 4), "12");
  EXPECT_EQ(LeftStr("123456", 4), "1234");
  const std::string today = TodayStr();
  EXPECT_EQ(today.size(), 8u);
  EXPECT_TRUE(platform::parse_integer<u32>(today).has_value()) << today;
}

TEST(WholeFiles, AreReadAndWrittenAndAFailureIsNeverAWrite) {
  const TempFolder folder;
  const std::string file = folder.path("data");
  const std::string bytes(3 << 20, 'x');
  EXPECT_EQ(WriteFileData(file, reinterpret_cast<const u8*>(bytes.data()), static_cast<i32>(bytes.size())),
            static_cast<i32>(bytes.size()));
  EXPECT_EQ(GetFileSizeOf(file), static_cast<i32>(bytes.size()));
  std::vector<u8> read(10);
  EXPECT_EQ(ReadFileData(file, read.data(), (2 << 20) + 5, 10), 10);
  EXPECT_EQ(ReadFileData(file, read.data(), static_cast<i32>(bytes.size()) - 3, 10), 3);
  EXPECT_EQ(ReadFileData(folder.path("missing"), read.data(), 0, 10), 0);

  EXPECT_EQ(WriteFileData(file, nullptr, 0), 0);
  EXPECT_EQ(folder.read("data"), "");
  // A file that cannot be created is a failure even of no bytes.
  EXPECT_EQ(WriteFileData(folder.path("no folder\\data"), nullptr, 0), -1);
  EXPECT_EQ(GetFileSizeOf(folder.path("missing")), -1);
  EXPECT_EQ(GetFileSizeOf(folder.path("")), -1);

  void* block = nullptr;
  i32 size = 0;
  EXPECT_EQ(LoadWholeFile(nullptr, &block, &size), ERR_ENCODE_INPUT_MISSING);
  EXPECT_EQ(LoadWholeFile(folder.path("missing").c_str(), &block, &size), ERR_ENCODE_INPUT_MISSING);
  folder.write("small", "abc");
  EXPECT_EQ(LoadWholeFile(folder.path("small").c_str(), &block, &size), 0);
  EXPECT_EQ(std::string(static_cast<char*>(block), static_cast<size_t>(size) + 1), std::string("abc\0", 4));
  FreeBlock(block);
}

TEST(WriteBlockToFile, ReplacesOrAppendsAndSaysWhyItCannot) {
  const TempFolder folder;
  support::ScriptedDialogs dialogs;
  const std::string file = folder.path("certificate.der");
  folder.write("certificate.der", "old contents");
  EXPECT_TRUE(WriteBlockToFile(dialogs, file, reinterpret_cast<const u8*>("new"), 3, true));
  EXPECT_TRUE(WriteBlockToFile(dialogs, file, reinterpret_cast<const u8*>("er"), 2, false));
  EXPECT_EQ(folder.read("certificate.der"), "newer");
  EXPECT_EQ(dialogs.shown(), "");
  EXPECT_FALSE(WriteBlockToFile(dialogs, folder.path("none\\certificate.der"),
                                reinterpret_cast<const u8*>("x"), 1, true));
  EXPECT_THAT(dialogs.shown(), testing::StartsWith("[信息] "));
}

TEST(TokenFiles, GiveTheirFirstLineThatSaysSomething) {
  const TempFolder folder;
  std::string line;
  folder.write("blank", "  \r\n\t\n");
  folder.write("token", "\r\n  \nAB12 \r\nnext\n");
  EXPECT_FALSE(ReadFirstLine(folder.path("blank"), &line, false));
  EXPECT_TRUE(ReadFirstLine(folder.path("blank"), &line, true));
  EXPECT_EQ(line, "  ");
  EXPECT_TRUE(ReadFirstLine(folder.path("token"), &line, false));
  EXPECT_EQ(line, "AB12 ");
  EXPECT_FALSE(ReadFirstLine(folder.path("missing"), &line, true));
}

TEST(Folders, AreMadeWithTheirParents) {
  const TempFolder folder;
  EXPECT_FALSE(ForceDirectories(""));
  EXPECT_TRUE(ForceDirectories(folder.path("a\\b\\c\\")));
  EXPECT_TRUE(DirectoryExists(folder.path("a\\b\\c")));
  EXPECT_FALSE(DirectoryExists(folder.path("a\\b\\d")));
  EXPECT_THAT(GetTempDir(), testing::EndsWith("\\"));
  EXPECT_THAT(LastErrorText(), testing::Not(testing::IsEmpty()));
}

// Each form of path that callers hand in ends in a folder made or in a refusal, never deeper than the path
// has folders.
TEST(Folders, AreMadeOrRefusedWhateverTheFormOfThePath) {
  const TempFolder folder;
  folder.write("file", "stays");
  const std::string root = folder.path("");
  const std::string tricky = "\xD5\x5C";  // one character, whose second byte is that of a backslash
  const struct {
    std::string path, made;  // `made` is empty where the path is refused
  } cases[] = {
      {root + "s1/s2/s3", "s1\\s2\\s3"},
      {root + "t1/t2/", "t1\\t2"},
      {root + "m1\\\\m2//", "m1\\m2"},
      {root + "b1\\b2/b3\\", "b1\\b2\\b3"},
      {root + tricky, tricky},
      {root + "g1\\" + tricky + "\\" + tricky + "\\", "g1\\" + tricky + "\\" + tricky},
      {root + "s1", "s1"},
      {root + "file", ""},
      {root + "file\\new", ""},
      {root + "file/new", ""},
      {root + "file/new1/new2/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ForceDirectories(c.path), !c.made.empty()) << c.path;
    if (!c.made.empty()) {
      EXPECT_TRUE(DirectoryExists(root + c.made)) << c.path;
    }
  }
  EXPECT_EQ(folder.read("file"), "stays");
  EXPECT_THAT(folder.list(""), testing::UnorderedElementsAre("s1", "t1", "m1", "b1",
                                                             platform::utf8_from_gbk(tricky), "g1", "file"));
}

}  // namespace
