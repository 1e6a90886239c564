#include "control/feedback.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <ctime>
#include <functional>

#include "control/Base64.h"
#include "control/packaging.h"
#include "platform/files.h"
#include "tests/control/fixture.h"
#include "tests/support/file_access.h"
#include "tests/support/host.h"
#include "tests/support/zip_builder.h"

namespace control {
namespace {

using support::gbk;
using support::zip_archive;
using support::ZipEntry;
using testing::ElementsAre;

const std::string kBrowser = "[请选择反馈文件保存路径] ", kDone = " + [信息] 数据接收完毕！";

class Feedback : public ControlTest {
 protected:
  Feedback() {
    temp.write("反馈誠/mine", "mine");
    user.folder = temp.path("反馈誠");
  }

  // What the user is told. Only kDone may go with success.
  std::string receive(const std::string& archive) {
    const bool received = receive_feedback(workspace, Base64EncodeString(archive));
    std::string shown = user.shown();
    EXPECT_EQ(received, shown.ends_with(kDone));
    return shown;
  }
};

TEST_F(Feedback, AnArchiveMadeByZipLandsFlatInTheChosenFolder) {
  support::run_on_host(temp, "mkdir -p in/sub; seq 100000 >in/sub/fk.dbf; : >in/empty; zip -qr made.zip in");
  for (const char* leftover : {"EncryptFile/old.DAT", "ZipFile/old.zip", "OriginalFile/old.dbf"})
    temp.write(std::string("install/") + leftover, "an earlier call's");
  EXPECT_EQ(receive(temp.read("made.zip")), kBrowser + kDone);
  EXPECT_THAT(temp.list("反馈誠"), ElementsAre("empty", "fk.dbf", "mine"));
  EXPECT_TRUE(temp.read("反馈誠/fk.dbf") == temp.read("in/sub/fk.dbf"));
  // Each working folder holds what this call put there, and nothing more.
  EXPECT_THAT(temp.list("install/EncryptFile"), ElementsAre("temp.DAT"));
  EXPECT_THAT(temp.list("install/ZipFile"), ElementsAre("temp.zip"));
  EXPECT_THAT(temp.list("install/OriginalFile"), ElementsAre("empty", "fk.dbf"));
  EXPECT_TRUE(temp.read("install/EncryptFile/temp.DAT") == temp.read("made.zip"));
  EXPECT_TRUE(temp.read("install/ZipFile/temp.zip") == temp.read("made.zip"));
  EXPECT_EQ(temp.read("install/qelt.ini"), "[qelt]\r\nfkPath=" + temp.path("反馈誠/") + "\r\n");
}

TEST_F(Feedback, NamesComeOutRightAndStayInside) {
  // The GBK bytes of 目录 are valid UTF-8 too.
  EXPECT_EQ(receive(zip_archive({{gbk("目录")},
                                 {gbk("外\\誠.dbf")},
                                 {"内/反馈.dbf", "", ZipEntry::kFlaggedUtf8},
                                 {"../../up"},
                                 {"..\\..\\back"},
                                 {"C:\\rooted"},
                                 {"folder\\"},
                                 {"Twice", "first"},
                                 {"in/twice", "second"}})),
            kBrowser + kDone);
  EXPECT_THAT(temp.list("反馈誠"), testing::UnorderedElementsAre("目录", "誠.dbf", "反馈.dbf", "up", "back",
                                                                 "rooted", "Twice", "mine"));
  EXPECT_THAT(temp.list(""), ElementsAre("install", "反馈誠"));
  // The later of two entries that land under one name is the one that stays.
  EXPECT_EQ(temp.read("反馈誠/Twice") + temp.read("install/OriginalFile/Twice"), "secondsecond");
}

TEST_F(Feedback, ABadEntryIsPassedOverNeverWrittenAndNamedToTheUser) {
  const std::vector<ZipEntry> bad_entries = {{"x", "x", ZipEntry::kWrongChecksum},
                                             {"x", "x", ZipEntry::kUnknownMethod},
                                             {"한", "x", ZipEntry::kFlaggedUtf8},
                                             {"a/.."},
                                             {".."},
                                             {"C:x"},
                                             {"x:stream"},
                                             {"a\\NUL.txt"},
                                             {""}};
  for (const ZipEntry& bad : bad_entries) {
    SCOPED_TRACE(bad.name);
    const std::string shown_name = bad.name == "한" ? "?" : bad.name;
    EXPECT_EQ(receive(zip_archive({{"first", "1"}, bad, {"last", "2"}})),
              kBrowser + " + [错误] 文件解压失败！\r\n" + shown_name);
    EXPECT_THAT(temp.list("install/OriginalFile"), ElementsAre("first", "last"));
    EXPECT_THAT(temp.list("反馈誠"), ElementsAre("first", "last", "mine"));
    EXPECT_EQ(temp.read("反馈誠/first") + temp.read("反馈誠/last"), "12");
    EXPECT_THAT(temp.list(""), ElementsAre("install", "反馈誠"));
    for (const char* file : {"反馈誠/first", "反馈誠/last", "install/qelt.ini"})
      platform::remove_file(temp.path(file));
  }

  // A damaged entry takes with it the file that an earlier entry of its name had left.
  EXPECT_EQ(receive(zip_archive({{"twice", "1"}, {"TWICE", "2", ZipEntry::kWrongChecksum}, {"last", "3"}})),
            kBrowser + " + [错误] 文件解压失败！\r\nTWICE");
  EXPECT_THAT(temp.list("install/OriginalFile"), ElementsAre("last"));
  EXPECT_THAT(temp.list("反馈誠"), ElementsAre("last", "mine"));
  platform::remove_file(temp.path("反馈誠/last"));

  std::vector<std::string> archives = {"",
                                       "no archive",
                                       zip_archive({}),
                                       zip_archive({{"folder/"}}),
                                       zip_archive({{"good"}}).substr(0, 100),
                                       zip_archive(bad_entries)};
  for (const std::string& archive : archives)
    EXPECT_EQ(receive(archive), "[错误] 文件解压失败！") << testing::PrintToString(archive);
  EXPECT_THAT(temp.list("反馈誠"), ElementsAre("mine"));
  EXPECT_THAT(temp.list("install/OriginalFile"), ElementsAre());
}

TEST_F(Feedback, NothingIsOverwrittenWithoutAYes) {
  const std::string archive = zip_archive({{"z"}, {"MINE", "theirs"}, {"a"}});
  const std::string question = " + [信息?] 目标文件" + shown_path("反馈誠/MINE") + "已经存在！是否覆盖？";
  EXPECT_EQ(receive(archive), kBrowser + question);
  EXPECT_THAT(temp.list("反馈誠"), ElementsAre("a", "mine"));
  EXPECT_EQ(temp.read("反馈誠/mine"), "mine");

  user.answer = true;
  EXPECT_THAT(receive(archive), testing::EndsWith(question + kDone));
  EXPECT_EQ(temp.read("反馈誠/mine"), "theirs");
}

// A copy that fails is told, and the other files are delivered all the same; a cancelled choice of folder
// ends the call.
TEST_F(Feedback, TellsAFailedCopyAfterDeliveringTheRestAndEndsOnACancel) {
  temp.write("反馈誠/a/in the way", "");
  EXPECT_EQ(receive(zip_archive({{"a"}, {"b", "delivered"}})),
            kBrowser + " + [错误] 文件a复制到" + shown_path("反馈誠/") + "失败！");
  EXPECT_THAT(temp.list("反馈誠"), ElementsAre("a", "b", "mine")) << "the copy that did not land is gone";
  EXPECT_EQ(temp.read("反馈誠/b"), "delivered");
  EXPECT_THAT(temp.list("反馈誠/a"), ElementsAre("in the way"));
  user.folder.reset();
  EXPECT_EQ(receive(zip_archive({{"c"}})), kBrowser + shown_path("反馈誠/"));
  EXPECT_THAT(temp.list("install/OriginalFile"),
              ElementsAre("c"));  // Unpacked before the folder is asked for.
}

// Names as long as the disk takes (255 bytes on Linux, 255 UTF-16 units on Windows) land and are delivered
// like any other; one longer cannot land, and is named with the damaged entry once the rest are delivered.
TEST_F(Feedback, TheLongestNamesThatTheDiskTakesLandAndTheFilesAfterThemToo) {
  const std::string longest = std::string(251, 'n') + ".dbf", longer = "n" + longest;
  EXPECT_EQ(receive(zip_archive({{"a.dbf", "a"},
                                 {longest, "longest"},
                                 {"bad.dbf", "x", ZipEntry::kWrongChecksum},
                                 {longer, "longer"},
                                 {"z.dbf", "z"}})),
            kBrowser + " + [错误] 文件解压失败！\r\nbad.dbf\r\n" + longer);
  EXPECT_THAT(temp.list("反馈誠"), ElementsAre("a.dbf", "mine", longest, "z.dbf"));
  EXPECT_EQ(temp.read("反馈誠/a.dbf") + temp.read("反馈誠/" + longest) + temp.read("反馈誠/z.dbf"),
            "alongestz");
  EXPECT_THAT(temp.list("install/OriginalFile"), ElementsAre("a.dbf", longest, "z.dbf"));
}

// The file system has capitals beyond A to Z: names that differ only in those are one file, which holds the
// later entry's content and keeps the first name, with no question about a file that the call wrote itself.
TEST_F(Feedback, NamesThatDifferOnlyInTheirCapitalsAreOneFile) {
  EXPECT_EQ(receive(zip_archive({{gbk("Дело.dbf"), "first"},
                                 {gbk("ＡＢ.dbf"), "first"},
                                 {gbk("Σ.dbf"), "first"},
                                 {gbk("дело.DBF"), "later"},
                                 {gbk("ａｂ.dbf"), "later"},
                                 {gbk("σ.dbf"), "later"}})),
            kBrowser + kDone);
  const std::vector<std::string> landed = {"mine", "Σ.dbf", "Дело.dbf", "ＡＢ.dbf"};
  EXPECT_EQ(temp.list("反馈誠"), landed);
  for (const std::string name : {"Σ.dbf", "Дело.dbf", "ＡＢ.dbf"}) {
    EXPECT_EQ(temp.read("反馈誠/" + name), "later") << name;
    EXPECT_EQ(temp.read("install/OriginalFile/" + name), "later") << name;
  }
}

// The browser runs the thread's messages, so a page's timer may package a declaration meanwhile.
TEST_F(Feedback, APackagingWhileTheFolderIsChosenLeavesTheFeedbackAlone) {
  support::write_declarations(temp, "申报", "SCSY");
  std::string package;
  user.meanwhile = [&, started = false]() mutable {
    if (std::exchange(started, true)) return;
    UploadState state;
    package = SendTypedDeclaration(
        workspace, "SCSY", {support::kEnterpriseCode, temp.path("申报"), support::kDeclarationDate}, &state);
  };
  EXPECT_EQ(receive(zip_archive({{"ygsb.DBF", "feedback"}, {"fk.dbf", "more feedback"}})), kBrowser + kDone);
  EXPECT_NE(package, "");
  EXPECT_EQ(temp.read("反馈誠/ygsb.DBF") + temp.read("反馈誠/fk.dbf"), "feedbackmore feedback");
}

TEST_F(Feedback, LeftoversInTheStagingFolderStayThere) {
  user.meanwhile = [&] { temp.write("install/OriginalFile/leftover.dbf", ""); };
  EXPECT_EQ(receive(zip_archive({{"a"}})), kBrowser + kDone);
  EXPECT_THAT(temp.list("反馈誠"), ElementsAre("a", "mine"));
}

// Python's zipfile writes the methods that the control does not take and names that GBK cannot spell; beside
// them an entry whose byte has changed, and a name too long for the disk. Of an archive that holds them
// beside sound entries, the sound ones are delivered, and the user learns of the rest.
TEST_F(Feedback, WhatOtherWritersPackThatCannotBeUnpackedIsNamedAndFailsTheCall) {
  const std::string long_name = std::string(296, 'n') + ".dbf";
  temp.write("write.py", R"(import sys, zipfile
def add(z, name, content, method):
    z.writestr(zipfile.ZipInfo(name, (2026, 5, 1, 8, 0, 0)), content, compress_type=method)
with zipfile.ZipFile("mixed.zip", "w") as z:
    add(z, "fk1.dbf", b"first " * 1000, zipfile.ZIP_DEFLATED)
    add(z, "crc.dbf", b"stored as it is", zipfile.ZIP_STORED)
    add(z, "bz.dbf", b"bzip2 " * 100, zipfile.ZIP_BZIP2)
    add(z, "lz.dbf", b"lzma " * 100, zipfile.ZIP_LZMA)
    add(z, "\ud55c\uad6d.dbf", b"no gbk name", zipfile.ZIP_DEFLATED)
    add(z, sys.argv[1], b"a name too long", zipfile.ZIP_DEFLATED)
    add(z, "fk2.dbf", b"second", zipfile.ZIP_DEFLATED)
archive = open("mixed.zip", "rb").read().replace(b"stored as it is", b"stored as it iz")
open("mixed.zip", "wb").write(archive)
)");
  support::run_on_host(temp, "python3 write.py " + long_name +
                                 " && { unzip -t mixed.zip || true; } | grep -q 'crc.dbf *bad CRC'");
  EXPECT_EQ(receive(temp.read("mixed.zip")),
            kBrowser + " + [错误] 文件解压失败！\r\ncrc.dbf\r\nbz.dbf\r\nlz.dbf\r\n??.dbf\r\n" + long_name);
  EXPECT_THAT(temp.list("install/OriginalFile"), ElementsAre("fk1.dbf", "fk2.dbf"));
  EXPECT_THAT(temp.list("反馈誠"), ElementsAre("fk1.dbf", "fk2.dbf", "mine"));
  EXPECT_EQ(temp.read("反馈誠/fk2.dbf"), "second");
  EXPECT_EQ(temp.read("反馈誠/fk1.dbf").size(), 6000u);
}

// A time zone east of Greenwich, with no summer time, for as long as it lives: a DOS time read as UTC shows.
class EastOfGreenwich {
 public:
  static constexpr char kZone[] = "CST-8";
  EastOfGreenwich() { set(kZone); }
  EastOfGreenwich(const EastOfGreenwich&) = delete;
  EastOfGreenwich& operator=(const EastOfGreenwich&) = delete;
  ~EastOfGreenwich() { set(nullptr); }

 private:
  static void set(const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone ? zone : "");
    _tzset();
#else
    if (zone) {
      setenv("TZ", zone, 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
#endif
  }
};

// Info-ZIP's zip keeps the exact second beside the DOS time; Python's zipfile keeps only the DOS time, which
// is local and even. The unpacked and the delivered file both get what unzip gives. A timestamp field counts
// only with its flag for the modification time and the four bytes of that time; one of 2^31 seconds or more
// counts, unsigned, only beside a DOS time from 2038-01-18 on.
TEST_F(Feedback, FilesKeepTheTimesThatUnzipGivesThem) {
  const EastOfGreenwich zone;
  const std::string tz = std::string("TZ=") + EastOfGreenwich::kZone;
  temp.write("append.py", R"(import struct, zipfile
def add(z, name, timestamp, dos=(2026, 3, 4, 5, 6, 7)):
    entry = zipfile.ZipInfo(name, dos)
    entry.extra = timestamp
    z.writestr(entry, name.encode())
with zipfile.ZipFile("made.zip", "a") as z:
    add(z, "dos.dbf", b"")
    add(z, "five.dbf", struct.pack("<HHBI", 0x5455, 5, 1, 1700000001))
    add(z, "four.dbf", struct.pack("<HHBHB", 0x5455, 4, 1, 0x1234, 0x56))
    add(z, "atime.dbf", struct.pack("<HHBI", 0x5455, 5, 2, 1700000001))
    add(z, "signed.dbf", struct.pack("<HHBI", 0x5455, 5, 1, 0x7FFFFFFF))
    add(z, "early.dbf", struct.pack("<HHBI", 0x5455, 5, 1, 0x80000000), (2038, 1, 17, 23, 59, 58))
    add(z, "sign.dbf", struct.pack("<HHBI", 0x5455, 5, 1, 0x80000000), (2038, 1, 18, 0, 0, 0))
    add(z, "last.dbf", struct.pack("<HHBI", 0x5455, 5, 1, 0xFFFFFFFF), (2040, 6, 1, 10, 0, 0))
)");
  const std::vector<std::string> names = {"odd.dbf",   "y2038.dbf", "y2040.dbf", "dos.dbf",
                                          "five.dbf",  "four.dbf",  "atime.dbf", "signed.dbf",
                                          "early.dbf", "sign.dbf",  "last.dbf"};
  std::string listed;
  for (const std::string& name : names) listed += " " + name;
  temp.write("反馈誠/odd.dbf", "an older file");
  user.answer = true;
  const std::string unzipped = support::run_on_host(
      temp,
      // Past 2^31 seconds: 2038-02-01 and 2040-06-01 10:00, both UTC.
      "mkdir in && cd in && echo odd >odd.dbf && touch -d @1772600767 odd.dbf && echo >y2038.dbf && "
      "touch -d @2148595200 y2038.dbf && echo >y2040.dbf && touch -d @2222157600 y2040.dbf && " +
          tz + " zip -q ../made.zip odd.dbf y2038.dbf y2040.dbf && cd .. && python3 append.py && " + tz +
          " unzip -q made.zip -d out && cd out && stat -c %Y" + listed);
  const std::string dos_time = std::to_string(1772571966);  // 05:06:06 at UTC+8
  EXPECT_EQ(unzipped, "1772600767\n2148595200\n2222157600\n" + dos_time + "\n1700000001\n" + dos_time + "\n" +
                          dos_time + "\n2147483647\n2147356798\n2147483648\n4294967295\n");
  EXPECT_THAT(receive(temp.read("made.zip")), testing::EndsWith(kDone));
  std::string delivered, staged;
  for (const std::string& name : names) {
    delivered += std::to_string(platform::modification_time(temp.path("反馈誠/" + name))) + "\n";
    staged += std::to_string(platform::modification_time(temp.path("install/OriginalFile/" + name))) + "\n";
  }
  EXPECT_EQ(delivered, unzipped);
  EXPECT_EQ(staged, unzipped);
}

// The sizes in an entry's headers count for nothing: what it holds is delivered whole, whether they say less
// or far more, even more than a 32-bit process could take.
TEST_F(Feedback, AnEntryIsReadWholeWhateverSizeItsHeadersState) {
  temp.write("lie.py", R"(import random, struct, zipfile
noise = random.Random(23).randbytes(2 << 20)
open("BIG.bin", "wb").write(noise)
with zipfile.ZipFile("lying.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("less.dbf", b"less " * 20000)
    z.writestr("more.dbf", b"more " * 20000)
    z.writestr("BIG.DBF", noise)
    z.writestr("GOOD.DBF", b"good!")
archive = bytearray(open("lying.zip", "rb").read())
stated = {b"less.dbf": 10, b"more.dbf": 0xFFFFFFF0, b"BIG.DBF": 0x70000000, b"GOOD.DBF": 5}
for signature, size_at, length_at, name_at in ((b"PK\3\4", 22, 26, 30), (b"PK\1\2", 24, 28, 46)):
    at = archive.find(signature)
    while at >= 0:
        length = struct.unpack_from("<H", archive, at + length_at)[0]
        name = bytes(archive[at + name_at:at + name_at + length])
        struct.pack_into("<I", archive, at + size_at, stated[name])
        at = archive.find(signature, at + 4)
open("lying.zip", "wb").write(archive)
)");
  // Zip64 states sizes in eight bytes: room for a lie that no process could take.
  temp.write("zip64.py", R"(import struct, zlib
content = b"huge " * 20000
packer = zlib.compressobj(6, zlib.DEFLATED, -15)
packed = packer.compress(content) + packer.flush()
extra = struct.pack("<HHQQ", 1, 16, 1 << 62, len(packed))
common = struct.pack("<HHHHHIIIHH", 45, 0, 8, 0, 0x5C21, zlib.crc32(content), 0xFFFFFFFF, 0xFFFFFFFF, 8, len(extra))
body = b"PK\3\4" + common + b"huge.dbf" + extra + packed
central = b"PK\1\2" + struct.pack("<H", 45) + common + bytes(14) + b"huge.dbf" + extra
end = b"PK\5\6" + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(central), len(body), 0)
open("zip64.zip", "wb").write(body + central + end)
)");
  support::run_on_host(temp,
                       "python3 lie.py && unzip -l lying.zip | grep -q '1879048192 .*BIG.DBF' && "
                       "python3 zip64.py && unzip -l zip64.zip | grep -q 4611686018427387904");
  EXPECT_EQ(receive(temp.read("lying.zip")), kBrowser + kDone);
  EXPECT_EQ(receive(temp.read("zip64.zip")), kBrowser + shown_path("反馈誠/") + kDone);
  std::string less, more, huge;
  for (int i = 0; i < 20000; ++i) less += "less ", more += "more ", huge += "huge ";
  EXPECT_TRUE(temp.read("反馈誠/less.dbf") == less);
  EXPECT_TRUE(temp.read("反馈誠/more.dbf") == more);
  EXPECT_TRUE(temp.read("反馈誠/huge.dbf") == huge);
  EXPECT_TRUE(temp.read("反馈誠/BIG.DBF") == temp.read("BIG.bin"));
  EXPECT_EQ(temp.read("反馈誠/GOOD.DBF"), "good!");
}

// The most memory that this process has taken so far, in MiB. A test has a process of its own.
double peak_mebibytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<double>(counters.PeakWorkingSetSize) / (1 << 20);
#else
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024;  // In KiB.
#endif
}

// Each entry is written as it is inflated, both into the staging folder and into the chosen one, so an entry
// far larger than a process may take arrives whole beside the others.
TEST_F(Feedback, MemoryDoesNotGrowWithAnEntry) {
  constexpr int kMebibytes = 160;
  constexpr double kMostGrowth = 64;
  const std::string archive = support::archive_of_zeros(temp, "BIG.DBF", kMebibytes);
  const double before = peak_mebibytes();
  EXPECT_EQ(receive(archive), kBrowser + kDone);
  EXPECT_LT(peak_mebibytes() - before, kMostGrowth);
  EXPECT_EQ(temp.read("反馈誠/GOOD.DBF"), "good!");
  for (const char* big : {"反馈誠/BIG.DBF", "install/OriginalFile/BIG.DBF"}) {
    SCOPED_TRACE(big);
    EXPECT_EQ(platform::file_size(temp.path(big)), u64{kMebibytes} << 20);
    platform::File file(temp.path(big), platform::File::kRead);
    for (std::string block; !(block = file.read(1 << 20)).empty();)
      ASSERT_EQ(block.find_first_not_of('\0'), std::string::npos);
  }
}

#ifndef _WIN32
// A write that comes up short, into the staging folder or into the chosen one, leaves nothing of the file;
// the entries that fit are delivered.
TEST_F(Feedback, AWriteThatComesUpShortLeavesNoPartOfTheFile) {
  constexpr u64 kLimit = 8 << 20;
  // Deflated, so that the archive itself fits under the limit.
  temp.write("big.py", R"(import zipfile
with zipfile.ZipFile("big.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("BIG.DBF", b"big " * (4 << 20))
    z.writestr("GOOD.DBF", b"good!")
)");
  support::run_on_host(temp, "python3 big.py");
  const std::string archive = temp.read("big.zip");
  std::string big;
  for (u64 i = 0; i < kLimit / 2; ++i) big += "big ";
  struct Case {
    const char* what;
    u64 limit, limit_once_chosen;
    bool big_was_there;
    std::string shown;
    std::vector<std::string> staged, delivered;
  };
  const std::string asked = " + [信息?] 目标文件" + shown_path("反馈誠/BIG.DBF") + "已经存在！是否覆盖？";
  const std::string copy_failed = " + [错误] 文件BIG.DBF复制到" + shown_path("反馈誠/") + "失败！";
  const std::vector<Case> cases = {
      {"staged",
       kLimit,
       kLimit,
       false,
       kBrowser + " + [错误] 文件解压失败！\r\nBIG.DBF",
       {"GOOD.DBF"},
       {"GOOD.DBF", "mine"}},
      // The small file is delivered all the same.
      {"delivered",
       4 * kLimit,
       kLimit,
       false,
       kBrowser + copy_failed,
       {"BIG.DBF", "GOOD.DBF"},
       {"GOOD.DBF", "mine"}},
      // The user agreed to have it replaced, not lost.
      {"delivered over a file of the name",
       4 * kLimit,
       kLimit,
       true,
       kBrowser + asked + copy_failed,
       {"BIG.DBF", "GOOD.DBF"},
       {"BIG.DBF", "GOOD.DBF", "mine"}},
  };
  user.answer = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.big_was_there) temp.write("反馈誠/BIG.DBF", "the user's own");
    std::string shown;
    const i32 received = support::with_file_size_limit(c.limit, [&] {
      user.meanwhile = [&] {
        rlimit lower{};
        getrlimit(RLIMIT_FSIZE, &lower);
        lower.rlim_cur = c.limit_once_chosen;
        setrlimit(RLIMIT_FSIZE, &lower);
      };
      const bool whole = receive_feedback(workspace, Base64EncodeString(archive));
      shown = user.shown();
      return i32{whole};
    });
    EXPECT_EQ(received, 0);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(temp.list("install/OriginalFile"), c.staged);
    EXPECT_EQ(temp.list("反馈誠"), c.delivered);
    if (c.staged.front() == "BIG.DBF") {
      EXPECT_TRUE(temp.read("install/OriginalFile/BIG.DBF") == big);
    }
    if (c.big_was_there) {
      EXPECT_EQ(temp.read("反馈誠/BIG.DBF"), "the user's own");
    }
    for (const std::string& delivered : c.delivered) {
      if (delivered != "mine") platform::remove_file(temp.path("反馈誠/" + delivered));
    }
    platform::remove_file(temp.path("install/qelt.ini"));
  }
}
#endif

TEST(WorkingFiles, AFileIsTriedAgainOnlyWhileItDoesNotOpen) {
  int tries = 0;
  const auto opens_at_the_third_try = [&] {
    return ++tries < 3 ? platform::Written::kNotOpened : platform::Written::kWhole;
  };
  EXPECT_TRUE(try_for_a_moment(opens_at_the_third_try));
  EXPECT_EQ(tries, 3);

  for (const platform::Written end : {platform::Written::kNotOpened, platform::Written::kCutShort}) {
    tries = 0;
    EXPECT_FALSE(try_for_a_moment([&] { return ++tries, end; }));
    EXPECT_EQ(tries, end == platform::Written::kNotOpened ? 20 : 1);
  }

  // A working file that never opens is told as one, and not as a write that came up short.
  const support::TempFolder temp;
  try {
    write_working_file("x", temp.path(""));
    ADD_FAILURE() << "a folder was written as a file";
  } catch (const platform::FileError& error) {
    EXPECT_THAT(error.what(), testing::Not(testing::EndsWith("it came up short")));
  }
}

#ifndef _WIN32
// Under a limit of file size a write comes up short as on a full disk, and no second try would fare better.
TEST(WorkingFiles, AWriteThatComesUpShortIsTriedOnce) {
  support::TempFolder temp;
  constexpr u64 kLimit = 4096;
  const std::string fits(kLimit, 'f'), too_long(kLimit + 1, 't');
  temp.write("long", too_long);
  struct Case {
    const char* what;
    std::function<platform::Written()> write;
    platform::Written written;
    int tries;
  };
  const std::vector<Case> cases = {
      {"fits", [&] { return platform::write_whole_file(temp.path("fits"), fits); }, platform::Written::kWhole,
       1},
      {"too long", [&] { return platform::write_whole_file(temp.path("short"), too_long); },
       platform::Written::kCutShort, 1},
      {"copied", [&] { return platform::copy_whole_file(temp.path("long"), temp.path("copy")); },
       platform::Written::kCutShort, 1},
      {"in no folder", [&] { return platform::write_whole_file(temp.path("none/file"), fits); },
       platform::Written::kNotOpened, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tries and what the last one came to.
    const i32 told = support::with_file_size_limit(kLimit, [&] {
      int tries = 0;
      platform::Written written{};
      std::ignore = try_for_a_moment([&] { return ++tries, written = c.write(); });
      return tries * 10 + static_cast<i32>(written);
    });
    EXPECT_EQ(told / 10, c.tries);
    EXPECT_EQ(told % 10, static_cast<i32>(c.written));
  }
  EXPECT_EQ(temp.read("fits"), fits);
  EXPECT_EQ(temp.read("short").size(), kLimit);

  // The error tells why without a second write of it all, which would come up short in the same way.
  const i32 thrown = support::with_file_size_limit(kLimit, [&] {
    try {
      write_working_file(too_long, temp.path("working"));
    } catch (const platform::FileError& error) {
      return std::string_view(error.what()).ends_with("it came up short") ? 1 : 2;
    }
    return 0;
  });
  EXPECT_EQ(thrown, 1);
}
#endif

}  // namespace
}  // namespace control
