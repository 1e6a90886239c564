#include "platform/files.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/paths.h"
#include "platform/settings.h"
#ifdef _WIN32
#include "platform/win32/wide.h"
#endif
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

// A file is found by the capitals that the file system knows: also of the letters beyond ASCII that come in
// pairs side by side, and of those of three bytes in UTF-8; a letter is not its neighbour's, and no other
// letter is one of A to Z. The names on the disk need not be GBK, nor UTF-8: a letter spelt in more bytes
// than it needs is no letter.
TEST(Files, AreFoundByTheCapitalsThatTheFileSystemKnows) {
  const TempFolder temp;
  const struct {
    const char* on_disk;
    const char* asked;
    bool found;
  } cases[] = {
      {"Ā.dbf", "ā.dbf", true},  {"Ă.dbf", "ā.dbf", false},        {"Ǐ.dbf", "ǐ.dbf", true},
      {"Ü.dbf", "ü.dbf", true},  {"Ⅰ.dbf", "ⅰ.dbf", true},         {"Ⅱ.dbf", "ⅰ.dbf", false},
      {"À.dbf", "A.dbf", false}, {"\xC1\x81.dbf", "a.dbf", false}, {"\xE0\x81\x81.dbf", "a.dbf", false},
  };
  std::string commands = ":";
  for (size_t i = 0; i < std::size(cases); ++i)
    commands += "; mkdir " + std::to_string(i) + "; printf x >" + std::to_string(i) + "/" + cases[i].on_disk;
  support::run_on_host(temp, commands);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& [on_disk, asked, found] = cases[i];
    EXPECT_EQ(file_exists(temp.path(std::to_string(i) + "/" + asked)), found) << on_disk << " as " << asked;
  }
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

// A name cut short by a NUL would be another file; each function takes it as one that is not there.
TEST(Files, APathWithANulNamesNothingForAnyFunction) {
  const TempFolder temp;
  temp.write("data", "stays");
  temp.write("folder/inside", "");
  const std::string file = temp.path("data") + '\0' + "x", folder = temp.path("folder") + '\0' + "x";
  EXPECT_FALSE(file_exists(file));
  EXPECT_FALSE(is_folder(folder));
  EXPECT_FALSE(file_size(file));
  EXPECT_FALSE(remove_file(file));
  EXPECT_FALSE(copy_file(temp.path("data"), file));
  EXPECT_FALSE(replace_file(file, temp.path("other")));
  EXPECT_FALSE(create_folders(temp.path("new") + '\0' + "x"));
  EXPECT_TRUE(list_folder(folder).empty());
  EXPECT_EQ(temp.read("data"), "stays");
  EXPECT_EQ(temp.list(""), (std::vector<std::string>{"data", "folder"}));
}

TEST(Files, FilesAndFoldersAreToldApart) {
  const TempFolder temp;
  temp.write("folder/data", "12345");
  EXPECT_TRUE(is_folder(temp.path("folder")));
  EXPECT_FALSE(is_folder(temp.path("folder/data")));
  EXPECT_FALSE(is_folder(temp.path("none")));
  EXPECT_EQ(file_size(temp.path("folder/data")), 5u);
  EXPECT_FALSE(file_size(temp.path("folder")));
  EXPECT_FALSE(file_size(temp.path("none")));
  EXPECT_FALSE(remove_empty_folder(temp.path("folder")));
  EXPECT_TRUE(remove_file(temp.path("folder/data")));
  EXPECT_FALSE(remove_file(temp.path("folder/data")));
  EXPECT_TRUE(remove_empty_folder(temp.path("folder")));
  EXPECT_FALSE(is_folder(temp.path("folder")));
}

// A plain folder is one to go into and empty: a link to a folder is none, lest what it leads to goes too.
// The host's links are POSIX links; Wine shows them otherwise.
TEST(Files, AFolderListsItsEntriesAndTellsItsPlainFolders) {
  const TempFolder temp;
  support::run_on_host(temp, "mkdir -p 表/sub 表/other; printf x >表/file");
#ifndef _WIN32
  support::run_on_host(temp, "ln -s ../表/other 表/link");
#endif
  std::vector<std::string> plain, other;
  for (const FolderEntry& entry : list_folder(temp.path("表"))) {
    (entry.is_plain_folder ? plain : other).push_back(support::utf8(entry.name));
  }
  std::ranges::sort(plain);
  std::ranges::sort(other);
  EXPECT_EQ(plain, (std::vector<std::string>{"other", "sub"}));
#ifdef _WIN32
  EXPECT_EQ(other, (std::vector<std::string>{"file"}));
#else
  EXPECT_EQ(other, (std::vector<std::string>{"file", "link"}));
#endif
  EXPECT_TRUE(list_folder(temp.path("none")).empty());
  EXPECT_TRUE(list_folder(temp.path("表/file")).empty());
}

TEST(Files, AreReadInPiecesAndReplacedInOneStep) {
  const TempFolder temp;
  temp.write("data", "0123456789");
  {
    File file(temp.path("data"), File::kRead);
    EXPECT_EQ(file.read(4), "0123");
    EXPECT_EQ(file.read(0), "");
    EXPECT_EQ(file.read(), "456789");
    EXPECT_EQ(file.read(), "");
  }

  temp.write("new", "new");
  ASSERT_TRUE(replace_file(temp.path("new"), temp.path("data")));
  EXPECT_EQ(temp.read("data"), "new");
  EXPECT_EQ(temp.read("new"), "(missing)");
  EXPECT_FALSE(replace_file(temp.path("new"), temp.path("data")));

  const std::time_t before = std::time(nullptr);
  const i64 when = modification_time(temp.path("none"));
  EXPECT_GE(when, before);
  EXPECT_LE(when, std::time(nullptr));
}

TEST(Files, AFailureNamesTheFileAndWhatWasDone) {
  const TempFolder temp;
  for (const auto& [mode, action] :
       {std::pair{File::kRead, "Cannot open file"}, {File::kReplace, "Cannot create file"}}) {
    try {
      File file(temp.path("none/x"), mode);
      ADD_FAILURE() << action;
    } catch (const FileError& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr(action + std::string(" \"") + temp.path("none/x") + "\""));
    }
  }
}

// Two names are one file's when the system would take either for the other: in any letter case, with either
// separator, relative to the current folder or from the root.
TEST(Files, NamesAreOneFilesInEveryFormThatTheSystemTakesForIt) {
  const support::InOwnFolder own;
  const TempFolder& temp = own.folder;
  temp.write("Folder/Data.bin", "x");
  const std::string data = temp.path("Folder/Data.bin"), fresh = temp.path("Folder/new.bin");
  const support::LinkToItself here(temp, "here");
  const struct {
    std::string a, b;
    bool one;
  } cases[] = {
      {data, temp.path("FOLDER\\data.BIN"), true},
      {fresh, temp.path("folder/NEW.bin"), true},
      {temp.path("Folder/./x/../new.bin"), fresh, true},
      {"Folder\\new.bin", fresh, true},
      {"new.bin", ".\\NEW.BIN", true},
      {support::gbk("申报.dat"), support::gbk("申报.DAT"), true},
      // Windows has capitals beyond A to Z, but keeps ASCII apart from the rest.
      {support::gbk("Дело.dbf"), support::gbk("дело.DBF"), true},
      {support::gbk("ＡＢ.dbf"), support::gbk("ａｂ.dbf"), true},
      {support::gbk("Σ.dbf"), support::gbk("σ.dbf"), true},
      {support::gbk("Ａ.dbf"), "A.dbf", false},
      {support::gbk("à.dbf"), "A.dbf", false},
      // Through a link to the folder.
      {temp.path("here/Folder/Data.bin"), data, true},
      {temp.path("here/Folder/new.bin"), fresh, true},
      {temp.path("here/Folder/new.bin"), temp.path("here/new.bin"), false},
      {fresh, temp.path("Folder/new.bin2"), false},
      {fresh, temp.path("new.bin"), false},
      // The second byte of a GBK character is no letter, whatever it looks like.
      {"\x81\x41", "\x81\x61", false},
      {data + '\0' + "x", data, false},
      {"", "", false},
#ifdef _WIN32
      // Windows drops the dots and blanks that end a name, and knows a folder by its short name too.
      {fresh + ". ", fresh, true},
      {"\\\\?\\" + temp.path("Folder\\Data.bin"), data, true},
      {"\\\\?\\" + temp.path("Folder\\NEW.bin"), fresh, true},
#endif
  };
  for (const auto& [a, b, one] : cases) {
    EXPECT_EQ(names_one_file(a, b), one) << support::utf8(a) << " | " << support::utf8(b);
    EXPECT_EQ(names_one_file(b, a), one) << support::utf8(b) << " | " << support::utf8(a);
  }
#ifdef _WIN32
  temp.write("A folder of a long name/Old file of a long name", "");
  const std::string long_name = temp.path("A folder of a long name\\Old file of a long name");
  wchar_t short_name[MAX_PATH];
  const DWORD length = GetShortPathNameW(wide_path(long_name).c_str(), short_name, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, DWORD{MAX_PATH});
  const std::string short_file = narrow({short_name, length});
  ASSERT_NE(short_file, long_name);
  EXPECT_TRUE(names_one_file(short_file, long_name)) << short_file;
  // Where the file does not exist yet, its folder's short name is known.
  const std::string short_folder(folder_of(short_file));
  EXPECT_TRUE(names_one_file(short_folder + "NEW", temp.path("A folder of a long name\\new")))
      << short_folder;
  EXPECT_FALSE(names_one_file(short_folder + "other", long_name));
#endif
}

// A staged file takes its target's place only once it is whole and put there. Until then, and on every way
// out that does not put it there, the target stays as it was and nothing else is left beside it.
TEST(Files, AStagedFileTakesItsTargetsPlaceOnlyWhenPutThere) {
  const TempFolder temp;
  temp.write("target", "old");
  temp.write("folder/inside", "");
  const std::vector<std::string> names{"folder", "target"};
  {
    StagedFile staged(temp.path("target"));
    staged.write("new");
    staged.close();
    EXPECT_EQ(temp.read("target"), "old");
    EXPECT_EQ(temp.list("").size(), 3u);
    ASSERT_TRUE(staged.put_in_place());
  }
  EXPECT_EQ(temp.read("target"), "new");
  EXPECT_EQ(temp.list(""), names);
  {
    StagedFile unclosed(temp.path("target"));
    unclosed.write("lost");
  }
  {
    StagedFile unplaced(temp.path("target"));
    unplaced.write("lost");
    unplaced.close();
  }
  {
    StagedFile open(temp.path("target"));
    open.write("not known to be whole");
    EXPECT_FALSE(open.put_in_place());
    EXPECT_EQ(temp.list(""), names);
  }
  {
    StagedFile onto_a_folder(temp.path("folder"));
    onto_a_folder.close();
    EXPECT_FALSE(onto_a_folder.put_in_place());
    EXPECT_EQ(temp.list(""), names);
  }
  EXPECT_EQ(temp.read("target"), "new");
  EXPECT_EQ(temp.list(""), names);
  EXPECT_THROW(StagedFile(temp.path("none/target")), FileError);

  EXPECT_NE(name_beside("a\\b"), name_beside("a\\b"));
}

// The staged file has a short name of its own, so that a target of the longest name that the disk takes
// (255 bytes on Linux, 255 UTF-16 units on Windows) has room beside it, new or over an old file.
TEST(Files, AStagedFileHasRoomBesideTheLongestNameThatTheDiskTakes) {
  const TempFolder temp;
  const std::string longest(255, 'n'), longer(256, 'n');
  for (const char* content : {"new", "newer"}) {
    StagedFile staged(temp.path(longest));
    staged.write(content);
    staged.close();
    ASSERT_TRUE(staged.put_in_place());
    EXPECT_EQ(temp.read(longest), content);
  }
  StagedFile refused(temp.path(longer));
  refused.close();
  EXPECT_FALSE(refused.put_in_place());
  EXPECT_EQ(temp.list(""), std::vector<std::string>{longest});
  const std::string beside = name_beside("a\\" + longest);
  EXPECT_THAT(beside, testing::StartsWith("a\\.~"));
  EXPECT_EQ(beside.size(), 2u + 18u);
  EXPECT_EQ(beside.find_first_not_of("0123456789abcdef", 4), std::string::npos) << beside;
}

// Files put in place together take their places all or none: when one cannot, every other target is as it
// was, with its old file or with none, and nothing is left beside them.
TEST(Files, FilesPutInPlaceTogetherTakeTheirPlacesAllOrNone) {
  const TempFolder temp;
  // The files, in a folder of their own, away from the files of the host's commands.
  const auto path = [&](const std::string& name) { return temp.path("out/" + name); };
  const auto put = [&](const std::vector<std::pair<std::string, std::string>>& targets) {
    std::vector<std::unique_ptr<StagedFile>> staged;
    std::vector<StagedFile*> files;
    for (const auto& [name, bytes] : targets) {
      staged.push_back(std::make_unique<StagedFile>(path(name)));
      staged.back()->write(bytes);
      staged.back()->close();
      files.push_back(staged.back().get());
    }
    return StagedFile::put_all_in_place(files);
  };
  temp.write("out/first", "old first");
  temp.write("out/second", "old second");
  EXPECT_EQ(put({{"first", "new first"}, {"second", "new second"}, {"third", "new third"}}), std::nullopt);
  EXPECT_EQ(temp.read("out/first") + temp.read("out/second") + temp.read("out/third"),
            "new firstnew secondnew third");
  EXPECT_EQ(temp.list("out"), (std::vector<std::string>{"first", "second", "third"}));

  // What keeps the last target from its new file, and what it holds meanwhile.
  struct Blocker {
    const char* what;
    std::string target;
    std::function<std::shared_ptr<void>()> block;
  };
  const std::vector<Blocker> blockers = {
      {"a folder", "blocked",
       [&] {
         temp.write("out/blocked/inside", "");
         return nullptr;
       }},
      // Once the first has taken its place, the last one's name leads to it.
      {"the first's name in capitals", "FIRST", [] { return nullptr; }},
#ifdef _WIN32
      {"a file held open", "blocked",
       [&] {
         temp.write("out/blocked", "held");
         return std::make_shared<support::HeldOpen>(path("blocked"));
       }},
      {"a read-only file", "blocked",
       [&] {
         temp.write("out/blocked", "read-only");
         support::run_on_host(temp, "chmod a-w out/blocked");
         return nullptr;
       }},
#endif
  };
  for (const Blocker& blocker : blockers) {
    for (const bool first_was_there : {true, false}) {
      SCOPED_TRACE(std::string(blocker.what) + (first_was_there ? ", over an old first" : ", a new first"));
      if (first_was_there) temp.write("out/first", "old first");
      {
        const std::shared_ptr<void> blocked = blocker.block();
        const std::vector<std::string> before = temp.list("out");
        EXPECT_EQ(put({{"third", "newer third"}, {"first", "new first"}, {blocker.target, "new last"}}), 2u);
        EXPECT_EQ(temp.list("out"), before);
      }
      EXPECT_EQ(temp.read("out/first"), first_was_there ? "old first" : "(missing)");
      EXPECT_EQ(temp.read("out/third"), "new third");
      support::run_on_host(temp, "chmod -R u+w out && rm -rf out/blocked out/first");
    }
  }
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
