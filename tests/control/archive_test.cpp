// Entries of an archive landing in files, as the disk fills.

#include "control/archive.h"

#include <gmock/gmock.h>

#include "platform/files.h"
#include "tests/support/file_access.h"
#include "tests/support/zip_builder.h"

namespace control {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

#ifndef _WIN32
// An entry small enough to wait in the buffer meets a full disk only as its file is closed: then it has not
// landed, and leaves nothing of itself. With room for its last byte it lands.
TEST(Unzipping, AnEntryThatTheDiskHasNoRoomForAtItsCloseDoesNotLand) {
  const support::TempFolder temp;
  const std::string content(100, 'c');
  const std::string archive = support::zip_archive({{"SMALL.DBF", content}});
  temp.write("out/SMALL.DBF", "old");
  const auto unzip_entry = [&](u64 room) {
    return support::with_file_size_limit(
        room, [&] { return i32{UnzipEntry(archive, 0, temp.path("out/SMALL.DBF"))}; });
  };
  EXPECT_EQ(unzip_entry(99), 0);
  EXPECT_EQ(temp.read("out/SMALL.DBF"), "old");
  EXPECT_THAT(temp.list("out"), ElementsAre("SMALL.DBF"));
  EXPECT_EQ(unzip_entry(100), 1);
  EXPECT_EQ(temp.read("out/SMALL.DBF"), content);

  ASSERT_TRUE(platform::create_folders(temp.path("in")));
  Unzipped unzipped;
  support::with_file_size_limit(99, [&] {
    unzipped = UnzipFile(archive, temp.path("in/"));
    return 0;
  });
  EXPECT_THAT(unzipped.files, IsEmpty());
  EXPECT_THAT(unzipped.passed_over, ElementsAre("SMALL.DBF"));
  EXPECT_THAT(temp.list("in"), IsEmpty());
}
#endif

}  // namespace
}  // namespace control
