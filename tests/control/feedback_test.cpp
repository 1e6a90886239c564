#include "control/feedback.h"

#include "control/Base64.h"
#include "control/packaging.h"
#include "platform/files.h"
#include "tests/control/fixture.h"
#include "tests/support/host.h"
#include "tests/support/zip_builder.h"

namespace control {
namespace {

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
  EXPECT_EQ(receive(temp.read("made.zip")), kBrowser + kDone);
  EXPECT_THAT(temp.list("反馈誠"), ElementsAre("empty", "fk.dbf", "mine"));
  EXPECT_TRUE(temp.read("反馈誠/fk.dbf") == temp.read("in/sub/fk.dbf"));
  EXPECT_TRUE(temp.read("install/EncryptFile/temp.DAT") == temp.read("made.zip"));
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
                                 {"folder\\"}})),
            kBrowser + kDone);
  EXPECT_THAT(temp.list("反馈誠"),
              testing::UnorderedElementsAre("目录", "誠.dbf", "反馈.dbf", "up", "back", "rooted", "mine"));
  EXPECT_THAT(temp.list(""), ElementsAre("install", "反馈誠"));
}

TEST_F(Feedback, ABadEntryIsPassedOverAndNeverWritten) {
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
    EXPECT_EQ(receive(zip_archive({{"first", "1"}, bad, {"last", "2"}})), kBrowser + kDone);
    EXPECT_THAT(temp.list("install/OriginalFile"), ElementsAre("first", "last"));
    EXPECT_THAT(temp.list("反馈誠"), ElementsAre("first", "last", "mine"));
    EXPECT_EQ(temp.read("反馈誠/first") + temp.read("反馈誠/last"), "12");
    EXPECT_THAT(temp.list(""), ElementsAre("install", "反馈誠"));
    for (const char* file : {"反馈誠/first", "反馈誠/last", "install/qelt.ini"})
      platform::remove_file(temp.path(file));
  }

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

TEST_F(Feedback, EndsOnACancelOrAFailedCopy) {
  temp.write("反馈誠/a/in the way", "");
  EXPECT_EQ(receive(zip_archive({{"a"}})),
            kBrowser + " + [错误] 文件a复制到" + shown_path("反馈誠/") + "失败！");
  user.folder.reset();
  EXPECT_EQ(receive(zip_archive({{"b"}})), kBrowser + shown_path("反馈誠/"));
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

}  // namespace
}  // namespace control
