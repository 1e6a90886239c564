// Appending with WriteBlockToFile, as the disk fills.

#include <gmock/gmock.h>

#include "cryptsvc/utility.h"
#include "tests/support/file_access.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using cryptsvc::WriteBlockToFile;

#ifndef _WIN32
// A few bytes wait in the buffer, so that a disk that has no room for them shows only as the file is closed:
// that is a failure too, with the box that tells why. Up to the limit, the bytes go on the end.
TEST(Appending, IsAFailureWhenTheDiskFillsAtTheClose) {
  const support::TempFolder folder;
  support::ScriptedDialogs dialogs;
  folder.write("log", "old");
  const auto append = [&](std::string_view bytes, u64 room) {
    return support::with_file_size_limit(room, [&] {
      return i32{WriteBlockToFile(dialogs, folder.path("log"), bytes_of(bytes).data(),
                                  static_cast<i32>(bytes.size()), false)};
    });
  };
  EXPECT_EQ(append(" and new", 11), 1);
  EXPECT_EQ(folder.read("log"), "old and new");
  EXPECT_EQ(dialogs.shown(), "");
  EXPECT_EQ(append("!", 11), 0);
  EXPECT_THAT(dialogs.shown(), testing::StartsWith("[信息] "));
}
#endif

}  // namespace
