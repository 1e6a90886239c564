#include "cryptsvc/utility.h"

#include <gmock/gmock.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstdlib>
#endif

#include <limits>

#include "cryptsvc/include/Kvracrpt.h"
#include "cryptsvc/messages.h"
#include "platform/files.h"
#include "platform/system_info.h"
#include "platform/text.h"
#include "tests/support/file_access.h"
#include "tests/support/host.h"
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
  EXPECT_EQ(ZeroPad("123", 4), "0123");
  EXPECT_EQ(ZeroPad("\x01"
                    "1234\x1F",
                    4),
            "1234");
  EXPECT_EQ(PadLeft("123456", 4, '0'), "123456");
  EXPECT_EQ(PadLeft("", 3, '#'), "###");
  EXPECT_EQ(PadLeft(" a", -1, '#'), "a");
  EXPECT_EQ(RightStr("123456", 4), "3456");
  EXPECT_EQ(RightStr("12", 4), "12");
  EXPECT_EQ(RightStr("12", 0), "");
  EXPECT_EQ(RightStr("12", -1), "");
  EXPECT_EQ(LeftStr("123456", 4), "1234");
  EXPECT_EQ(LeftStr("12", 4), "12");
  EXPECT_EQ(LeftStr("12", -1), "");
}

// The host's own clock is the witness; the two readings around the call allow for a midnight between.
TEST(FixedWidthTexts, TodayIsTheLocalDate) {
  const TempFolder folder;
  const std::string before = support::run_on_host(folder, "date +%Y%m%d");
  const std::string today = TodayStr();
  const std::string after = support::run_on_host(folder, "date +%Y%m%d");
  EXPECT_THAT(today + "\n", testing::AnyOf(before, after));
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
  EXPECT_EQ(ReadFileData(file, read.data(), static_cast<i32>(bytes.size()), 10), 0);
  EXPECT_EQ(ReadFileData(file, read.data(), static_cast<i32>(bytes.size()) + 1, 10), 0);
  EXPECT_EQ(ReadFileData(file, read.data(), -1, 10), 0);
  EXPECT_EQ(ReadFileData(file, read.data(), 0, -1), 0);

  EXPECT_EQ(WriteFileData(file, nullptr, 0), 0);
  EXPECT_EQ(folder.read("data"), "");
  // A file that cannot be created is a failure even of no bytes, and so is one that cannot take its place.
  EXPECT_EQ(WriteFileData(folder.path("no folder\\data"), nullptr, 0), -1);
  folder.write("a folder/inside", "");
  EXPECT_EQ(WriteFileData(folder.path("a folder"), reinterpret_cast<const u8*>("new"), 3), -1);
  EXPECT_EQ(folder.read("a folder/inside"), "");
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
  EXPECT_EQ(LoadWholeFile(folder.path("").c_str(), &block, &size), ERR_ENCODE_INPUT_MISSING) << "a folder";
}

// A file is written anew, not through the old one: another name of the old file keeps the old bytes.
TEST(WholeFiles, AreWrittenAsNewFiles) {
  const TempFolder folder;
  support::run_on_host(folder, "printf old >data; ln data other");
  EXPECT_EQ(WriteFileData(folder.path("data"), reinterpret_cast<const u8*>("new"), 3), 3);
  EXPECT_EQ(folder.read("data"), "new");
  EXPECT_EQ(folder.read("other"), "old");
}

#ifndef _WIN32
// A write that comes up short, on a full disk or past a limit of file size, leaves the file as it was and
// nothing beside it; where there is room the same file is replaced, also by no bytes.
TEST(WholeFiles, AreReplacedOnlyByWholeFiles) {
  const TempFolder folder;
  constexpr u64 kLimit = 4096;
  const std::string old(100, 'o'), fits(kLimit, 'f'), too_long(kLimit + 1, 't');
  const std::string file = folder.path("data");
  const auto write = [&](const std::string& bytes) {
    return support::with_file_size_limit(kLimit, [&] {
      return WriteFileData(file, reinterpret_cast<const u8*>(bytes.data()), static_cast<i32>(bytes.size()));
    });
  };
  const auto replace = [&](const std::string& bytes) {
    return support::with_file_size_limit(kLimit, [&] {
      support::ScriptedDialogs dialogs;
      return i32{WriteBlockToFile(dialogs, file, reinterpret_cast<const u8*>(bytes.data()),
                                  static_cast<i32>(bytes.size()), true)};
    });
  };
  folder.write("data", old);
  EXPECT_LT(write(too_long), static_cast<i32>(too_long.size()));
  EXPECT_EQ(replace(too_long), 0);
  EXPECT_EQ(folder.read("data"), old);
  EXPECT_EQ(folder.list(""), (std::vector<std::string>{"data"}));

  EXPECT_EQ(write(fits), static_cast<i32>(kLimit));
  EXPECT_EQ(folder.read("data"), fits);
  EXPECT_EQ(replace(old), 1);
  EXPECT_EQ(folder.read("data"), old);
  EXPECT_EQ(write(""), 0);
  EXPECT_EQ(folder.read("data"), "");
  EXPECT_EQ(folder.list(""), (std::vector<std::string>{"data"}));
}
#endif

// Files that belong together are put in place once all are whole; a refusal is the failure of the one that
// could not be written or put in place, and nothing is left beside them.
TEST(WholeFiles, ThatBelongTogetherAreRefusedWithTheFailureOfTheOneThatFailed) {
  const TempFolder folder;
  folder.write("first", "old");
  folder.write("second", "old");
  folder.write("folder/x", "");
  const std::string first = folder.path("first"), second = folder.path("second");
  const std::string a_folder = folder.path("folder"), nowhere = folder.path("none\\third");
  EXPECT_EQ(WriteFilesData({{first, bytes_of("1"), 1}, {nowhere, bytes_of("3"), 3}}), 3);
  EXPECT_EQ(folder.read("first"), "old");
  EXPECT_EQ(WriteFilesData({{nowhere, bytes_of("3"), 3}, {first, bytes_of("1"), 1}}), 3);
  // A folder of that name takes no file in its place, which shows only once the others are in place.
  // Then the others go back.
  EXPECT_EQ(
      WriteFilesData({{first, bytes_of("1"), 1}, {second, bytes_of("2"), 2}, {a_folder, bytes_of("f"), 4}}),
      4);
  EXPECT_EQ(folder.read("first") + folder.read("second"), "oldold");
  EXPECT_EQ(WriteFilesData({{a_folder, bytes_of("f"), 4}, {first, bytes_of("1"), 1}}), 4);
  EXPECT_EQ(folder.list(""), (std::vector<std::string>{"first", "folder", "second"}));
  EXPECT_EQ(WriteFilesData({{first, bytes_of("one"), 1}, {second, bytes_of("two"), 2}}), 0);
  EXPECT_EQ(folder.read("first"), "one");
  EXPECT_EQ(folder.read("second"), "two");
  EXPECT_EQ(folder.list(""), (std::vector<std::string>{"first", "folder", "second"}));
}

// Sizes of 2 GiB and more do not fit the callers' numbers, and a block of 2 GiB does not fit its own: the
// sparse files cost nothing.
TEST(WholeFiles, OfTwoGibibytesOrMoreAreRefused) {
  const TempFolder folder;
  support::run_on_host(folder,
                       "truncate -s 2147483647 largest; truncate -s 2147483648 too-large;"
                       " truncate -s 4294967299 wraps");
  constexpr i32 kLargest = std::numeric_limits<i32>::max();
  EXPECT_EQ(GetFileSizeOf(folder.path("largest")), kLargest);
  EXPECT_EQ(GetFileSizeOf(folder.path("too-large")), -1);
  EXPECT_EQ(GetFileSizeOf(folder.path("wraps")), -1);
  const struct {
    const char* file;
    i32 status;
  } cases[] = {{"largest", ERR_OUT_OF_MEMORY}, {"too-large", ERR_READ_FILE}, {"wraps", ERR_READ_FILE}};
  for (const auto& [file, status] : cases) {
    void* block = nullptr;
    i32 size = 0;
    EXPECT_EQ(LoadWholeFile(folder.path(file).c_str(), &block, &size), status) << file;
    EXPECT_EQ(block, nullptr) << file;
    FreeBlock(block);
  }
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
  // Appending to a file that is not there makes it.
  EXPECT_TRUE(
      WriteBlockToFile(dialogs, folder.path("new.der"), reinterpret_cast<const u8*>("first"), 5, false));
  EXPECT_EQ(folder.read("new.der"), "first");
  EXPECT_EQ(dialogs.shown(), "");
  for (const bool replace : {true, false}) {
    EXPECT_FALSE(WriteBlockToFile(dialogs, folder.path("none\\certificate.der"),
                                  reinterpret_cast<const u8*>("x"), 1, replace));
    const std::string shown = dialogs.shown();
    EXPECT_THAT(shown, testing::StartsWith("[信息] ")) << replace;
    // The system's reason, not the text for when there is none.
    EXPECT_GT(shown.size(), std::string("[信息] ").size()) << replace;
    EXPECT_THAT(shown, testing::Not(testing::HasSubstr("获取错误信息失败"))) << replace;
  }
}

// Replacing writes a new file, so that another name of the old one keeps the old bytes.
TEST(WriteBlockToFile, ReplacesByANewFile) {
  const TempFolder folder;
  support::ScriptedDialogs dialogs;
  support::run_on_host(folder, "printf old >data; ln data other");
  EXPECT_TRUE(WriteBlockToFile(dialogs, folder.path("data"), reinterpret_cast<const u8*>("new"), 3, true));
  EXPECT_EQ(folder.read("data"), "new");
  EXPECT_EQ(folder.read("other"), "old");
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

TEST(TokenFiles, HaveALastLineWithoutABreakAndAnEmptyFileHasAnEmptyFirstLine) {
  const TempFolder folder;
  std::string line = "before";
  folder.write("token", "\r\n \nLAST1");
  folder.write("one", "ONLY");
  folder.write("empty", "");
  EXPECT_TRUE(ReadFirstLine(folder.path("token"), &line, false));
  EXPECT_EQ(line, "LAST1");
  EXPECT_TRUE(ReadFirstLine(folder.path("one"), &line, true));
  EXPECT_EQ(line, "ONLY");
  EXPECT_FALSE(ReadFirstLine(folder.path("empty"), &line, false));
  line = "before";
  EXPECT_TRUE(ReadFirstLine(folder.path("empty"), &line, true));
  EXPECT_EQ(line, "");
}

TEST(Folders, AreMadeWithTheirParents) {
  const TempFolder folder;
  EXPECT_FALSE(ForceDirectories(""));
  EXPECT_TRUE(ForceDirectories(folder.path("a\\b\\c\\")));
  EXPECT_TRUE(DirectoryExists(folder.path("a\\b\\c")));
  EXPECT_FALSE(DirectoryExists(folder.path("a\\b\\d")));
  EXPECT_THAT(GetTempDir(), testing::EndsWith("\\"));
}

// Paths shorter than three characters are drives, which are taken as there; three are a folder.
TEST(Folders, OfThreeCharactersAreMadeAndShorterOnesAreTakenAsDrives) {
  const support::InOwnFolder own;
  EXPECT_TRUE(ForceDirectories("abc"));
  EXPECT_TRUE(DirectoryExists("abc"));
  EXPECT_TRUE(ForceDirectories("de\\"));
  EXPECT_TRUE(ForceDirectories("fg"));
  EXPECT_TRUE(ForceDirectories("abc\\h"));
  EXPECT_EQ(own.folder.list(""), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(own.folder.list("abc"), (std::vector<std::string>{"h"}));
}

TEST(TemporaryFolder, IsTheSystemsWithABackslash) {
  const TempFolder folder;
  const std::string temporary = folder.path("");
#ifdef _WIN32
  const std::wstring wide(temporary.begin(), temporary.end());
  ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", wide.c_str()));
#else
  ASSERT_EQ(setenv("TMPDIR", folder.host_path("temporary").c_str(), 1), 0);
#endif
  const std::string found = GetTempDir();
#ifdef _WIN32
  EXPECT_EQ(found, temporary);
#else
  EXPECT_EQ(found, folder.host_path("temporary") + "\\");
  unsetenv("TMPDIR");
#endif
}

// Where the system has a text for the last error, it is cut to the buffer and its length told; where it has
// none, the library says so in its own words.
TEST(LastError, IsTheSystemsTextOrTheLibrarysOwn) {
  const TempFolder folder;
  const auto fail = [&] {
    EXPECT_EQ(platform::open_stream(folder.path("missing"), platform::File::kRead), nullptr);
  };
  fail();
  const std::string text = platform::last_error_text();
  ASSERT_FALSE(text.empty());
  const auto size = static_cast<i32>(text.size());
  for (const i32 room : {size + 1, size}) {
    // A buffer of exactly that room, so that a byte past it is seen.
    std::vector<char> buffer(static_cast<size_t>(room), 'x');
    fail();
    EXPECT_EQ(FormatLastError(buffer.data(), room), size) << room;
    EXPECT_EQ(std::string(buffer.data()), text.substr(0, static_cast<size_t>(room) - 1)) << room;
  }
  fail();
  EXPECT_EQ(LastErrorText(), text);
#ifdef _WIN32
  SetLastError(ERROR_SUCCESS);
#else
  errno = 0;
#endif
  char buffer[100] = "x";
  EXPECT_EQ(FormatLastError(buffer, sizeof buffer), 0);
  EXPECT_EQ(LastErrorText(), cryptsvc::text::kNoErrorText());
  // A buffer without room takes nothing, also when there is a text.
  fail();
  EXPECT_EQ(FormatLastError(buffer, 0), 0);
  EXPECT_STREQ(buffer, "x");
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
