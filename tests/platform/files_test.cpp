#include "platform/files.h"

#include <gtest/gtest.h>

#include "platform/settings.h"
#include "tests/support/file_access.h"
#include "tests/support/host.h"

namespace platform {
namespace {

using support::TempFolder;

TEST(Files, AreFoundInAnyCaseAndNeverByAPathThatANulCutsShort) {
  const TempFolder temp;
  support::run_on_host(temp, "mkdir 申报誠; printf data >申报誠/Name.dbf");
  EXPECT_EQ(temp.read("申报誠//NAME.DBF"), "data");
  EXPECT_FALSE(file_exists(temp.path("申报誠")));
  EXPECT_FALSE(file_exists(temp.path("申报誠/Name.dbf") + '\0' + "x"));
  EXPECT_THROW(File(temp.path("申报誠/other"), File::kRead), FileError);
}

// Wine 8 hangs on a write to /dev/full. The code under test is the same on both systems.
#ifndef _WIN32
TEST(Files, AFullDiskIsAFailureEvenIfItShowsOnlyAtTheClose) {
  const TempFolder temp;
  support::run_on_host(temp, "ln -s /dev/full full");
  File file(temp.path("full"), File::kReplace);
  file.write("a few bytes, which wait in the buffer");
  EXPECT_THROW(file.close(), FileError);
}
#endif

TEST(Files, ACopyOfAReadOnlyFileKeepsItsTimeAndCanBeReplaced) {
  const TempFolder temp;
  support::run_on_host(temp, "printf data >source; touch -d @1500000000 source; chmod a-w source");
  ASSERT_TRUE(copy_file(temp.path("source"), temp.path("copy")));
  EXPECT_EQ(modification_time(temp.path("copy")), 1500000000);
  EXPECT_EQ(support::run_on_host(temp, "stat -c %A copy | cut -c3; chmod u+w source"), "w\n");
  EXPECT_FALSE(copy_file(temp.path("copy"), temp.path("COPY")));
  EXPECT_EQ(temp.read("copy"), "data");
}

TEST(Files, AFileForItsOwnerIsForItsOwnerAloneAlsoIfItWasThereBefore) {
  const TempFolder temp;
  for (const char* name : {"new", "old"}) {
    if (name == std::string("old")) support::run_on_host(temp, "printf 'old text' >old; chmod 666 old");
    File file(temp.path(name), File::kReplaceForOwner);
    file.write("secret");
    file.close();
    EXPECT_EQ(temp.read(name), "secret");
    EXPECT_TRUE(support::is_for_its_owner_alone(temp, name)) << name;
  }
  EXPECT_THROW(File(temp.path("no folder/key"), File::kReplaceForOwner), FileError);
}

TEST(IniFile, HoldsGbkAndKeepsWhatElseIsInIt) {
  const TempFolder temp;
  const std::string path = temp.path("a.ini"), value = support::gbk("D:\\申报誠\\");
  EXPECT_EQ(read_ini(path, "s", "k"), "");
  temp.write("a.ini", "[other]\r\nk=1\r\n[S]\r\nK=old\r\nj=2\r\n");
  ASSERT_TRUE(write_ini(path, "s", "k", value));
  EXPECT_EQ(read_ini(path, "S", "K"), value);
  EXPECT_EQ(read_ini(path, "other", "k") + read_ini(path, "other", "j") + read_ini(path, "s", "j"), "12");
  EXPECT_NE(temp.read("a.ini").find("=" + value + "\r\n"), std::string::npos);
}

}  // namespace
}  // namespace platform
