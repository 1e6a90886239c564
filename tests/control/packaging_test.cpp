/*
 * Packs generated declaration files through the three Send functions and checks what comes back. A
 * test adjusts the source folder or the order, makes the call, then compares the Base64 text, the
 * boxes the scripted user saw, the upload state and the files under install. Successful packages
 * are decoded and examined with host tools, or sent on to a loopback server. The calls share the
 * staging folder and the archive folder under install, so later tests also nest calls and run them
 * from two threads.
 */
#include "control/packaging.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <tuple>

#include "control/Base64.h"
#include "control/upload.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tests/control/fixture.h"
#include "tests/support/host.h"
#include "tests/support/loopback_server.h"

namespace control {
namespace {

using support::cpinfo_fields;
using support::DeclarationCase;
using support::run_on_host;
using support::sysin_fields;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// The last byte of its name is that of a backslash.
const std::string kFolder = "申报誠";

// The order and the upload state are members that the helpers read at the moment of the call, so a
// test changes them first and then calls. Both outlive a call: a changed date or package name is
// still there for the next one.
class Packaging : public ControlTest {
 protected:
  Packaging() { support::write_declarations(temp, kFolder, "WMSB"); }

  void put(const std::string& file, const std::string& bytes) { temp.write(kFolder + "/" + file, bytes); }

  std::string dovr(i32 SbType, i32 QyType) {
    return SendDeclaration(workspace, SbType, QyType, order, &state);
  }

  // Types that begin with SCJL, such as SCJLB and SCJLHSB, go to the record method; others, such
  // as SCSY and WMXX, go to the typed one. The conditional picks the function itself, so both must
  // keep the same signature.
  std::string typed(const std::string& type) {
    return (type.starts_with("SCJL") ? SendRecordDeclaration : SendTypedDeclaration)(workspace, type, order,
                                                                                     &state);
  }

  // What the user was told by a call that must have failed, and left the upload state alone.
  std::string refusal(const std::string& package) {
    EXPECT_EQ(package, "");
    // This holds only until the first success, which replaces the name. A test therefore makes its
    // refusals before its successful calls, or has to set the name back.
    EXPECT_EQ(state.FPackageName, "earlier");
    // Reading the boxes also clears them, so the next call's message is compared alone.
    return user.shown();
  }

  // Takes its folder, workspace and upload state as arguments instead of using the members, so
  // that a nested call or a second thread can run beside another call without sharing them. It
  // does not route SCJL types to the record method.
  std::string package(const std::string& type, const std::string& folder, const Workspace& in,
                      UploadState* into) {
    const Order of{support::kEnterpriseCode, temp.path(folder), support::kDeclarationDate};
    return type == "WMSB" ? SendDeclaration(in, 1, 1, of, into) : SendTypedDeclaration(in, type, of, into);
  }

  // Decodes the packages and returns what the support function finds in them that does not belong
  // to the folder. The vector is sized beforehand because transform writes through the iterator
  // and cannot grow it.
  std::string strangers_in(const std::vector<std::string>& packages, const std::string& folder) {
    std::vector<std::string> zips(packages.size());
    std::ranges::transform(packages, zips.begin(), Base64DecodeString);
    return support::strangers_in(temp, zips, folder);
  }

  Order order{support::kEnterpriseCode, temp.path(kFolder), support::kDeclarationDate};
  // The package name starts as a marker, so a failed call that touches the state is noticed.
  UploadState state{"", "earlier", "", ""};
};

TEST_F(Packaging, EveryDeclarationGivesItsFilesNameBatchAndCookie) {
  std::string expected_listing, request;
  for (const DeclarationCase& declaration : support::declaration_cases()) {
    SCOPED_TRACE(declaration.method);
    support::write_declarations(temp, kFolder, declaration.type);
    const std::string package =
        declaration.is_dovr() ? dovr(declaration.SbType(), declaration.QyType()) : typed(declaration.type);
    // A fatal check, because the steps below decode and send this package.
    ASSERT_EQ(user.shown(), "");
    // Exactly one archive is expected in every round, so the zip of the round before must be gone
    // by now.
    EXPECT_THAT(temp.list("install/ZipFile"), ElementsAre(state.FPackageName + ".zip"));
    // The number of packages so far becomes the name. Two digits keep the shell's sorted glob in
    // the order of the loop: 02 comes before 10, whereas a plain 2 would come after it.
    temp.write("packages/" + platform::zero_padded(static_cast<int>(temp.list("packages").size()), 2),
               Base64DecodeString(package));
    // The shell turns the newline after each entry into a blank and then ends the line, so the
    // expected list of files needs a blank after its last name too.
    expected_listing += declaration.files + "\n";

    support::LoopbackServer server(
        support::answering("HTTP/1.0 200 OK\r\nSet-Cookie: result=0\r\n\r\n", &request));
    EXPECT_TRUE(send_package(workspace, {state, server.url("/"), ProxyState(), "c2ln", package, "7"}));
    // The server fills the request through a pointer, so it is stopped before the string is read.
    server.stop();
    EXPECT_EQ(support::masked_cookie(request), declaration.cookie("7"));
    EXPECT_EQ(user.shown(),
              declaration.is_pre_declaration() ? "[提示] 发送预申报文件成功!" : "[提示] 发送申报文件成功!");
  }
  EXPECT_EQ(
      run_on_host(temp,
                  R"(for zip in packages/*; do unzip -tqq $zip; unzip -Z1 $zip | tr '\n' ' '; echo; done)"),
      expected_listing);
}

// pyshp, like other dBase III writers, leaves every field's displacement at 0.
TEST_F(Packaging, TablesThatPyshpWroteGiveTheSamePackages) {
  // With no displacements to go by, a field's place must come from the widths before it: after the
  // deletion flag, fields of 6 and 2 bytes start at 1 and 7. The chosen cases cover dovr, the
  // typed method and, with SCJLHSB, the record method.
  for (const char* method : {"dovr01", "dovr12", "WMXX", "WMWRD", "SCJLHSB"}) {
    const DeclarationCase& declaration =
        *std::ranges::find(support::declaration_cases(), method, &DeclarationCase::method);
    SCOPED_TRACE(method);
    support::write_declarations(temp, kFolder, declaration.type);
    support::rewrite_with_pyshp(temp, kFolder);
    const std::string package =
        declaration.is_dovr() ? dovr(declaration.SbType(), declaration.QyType()) : typed(declaration.type);
    EXPECT_EQ(user.shown(), "");
    EXPECT_THAT(state.FPackageName, StartsWith(declaration.type + "_" + support::kEnterpriseCode + "_" +
                                               declaration.batch + "_" + support::kDeclarationDate));
    EXPECT_EQ(state.FSbny, declaration.period);
    EXPECT_EQ(strangers_in({package}, kFolder), "");
  }
}

TEST_F(Packaging, ThePackageHoldsTheFilesDeflatedWithTheirBytesAndTimes) {
  // The reversed numbers give level 6 a compressed size that levels 5, 7 and 9 do not reach, which
  // the last check needs. The seconds are even because a zip's DOS time counts in steps of two.
  run_on_host(temp, "seq 200000 | rev >申报誠/ZYHW.DBF; touch -d '2020-02-03 04:05:06' 申报誠/*");
  temp.write("package.zip", Base64DecodeString(typed("SCGHW")));
  EXPECT_THAT(
      run_on_host(temp,
                  "unzip -p package.zip zyhw.DBF | cmp - 申报誠/ZYHW.DBF; unzip -ZT package.zip zyhw.DBF"),
      testing::AllOf(HasSubstr(" def"), HasSubstr(" 20200203.040506 ")));
  // Deflated as zlib does at level 6, and at no other level, with libzip's memory level.
  EXPECT_EQ(run_on_host(temp, R"(python3 - <<'EOF'
import zipfile, zlib
entry = zipfile.ZipFile('package.zip').getinfo('zyhw.DBF')
data = open('申报誠/ZYHW.DBF', 'rb').read()
for level in 5, 6, 7, 9:
    deflate = zlib.compressobj(level, zlib.DEFLATED, -15, 9)
    print(level, entry.compress_size == len(deflate.compress(data) + deflate.flush()))
EOF
)"),
            "5 False\n6 True\n7 False\n9 False\n");
}

// Each call mends the fault that stopped the one before, or leaves a later fault in place, so the
// messages prove the order of the checks and not just that they exist.
TEST_F(Packaging, DovrStopsAtItsFirstFailingStep) {
  const auto with_key_file = [&](const support::DbfFields& changes, i32 SbType) {
    put("sb_sysin.dbf", dbf_file(sysin_fields(changes)));
    return refusal(dovr(SbType, 1));
  };
  // Both types are wrong here, and the enterprise type is the one reported. The declaration type 2
  // is refused only further down, once the key file has passed.
  EXPECT_EQ(refusal(dovr(2, -3)), "[错误] 申报失败！未知的企业类型[-3]！1外贸企业，2生产企业！");
  EXPECT_THAT(temp.list("install"), ElementsAre());
  EXPECT_THAT(with_key_file({{"CM_VERSION", ""}, {"sb_version", ""}}, 2),
              HasSubstr("商品代码库版本与审核系统不一致"));
  EXPECT_THAT(with_key_file({{"sb_version", "14.0"}, {"BGDTZ_DATE", ""}}, 2),
              HasSubstr("生产企业SorvaneV13.0和外贸企业SorvaneV15.0"));
  EXPECT_THAT(with_key_file({{"BGDTZ_DATE", ""}}, 2), HasSubstr("2011-09-01不符"));
  EXPECT_EQ(with_key_file({}, 2), "[错误] 申报失败！未知的申报类型[2]！0预申报，1正式申报！");
  EXPECT_EQ(with_key_file({{"JS_MODE", "1"}}, 1), "[错误] 申报失败！非'单票对应'申报数据,不能进行申报！");

  platform::remove_file(temp.path(kFolder + "/sb_lsck.dbf"));
  // The same JS_MODE that stopped the formal declaration above does not stop a pre-declaration,
  // which goes on to the copying step.
  EXPECT_EQ(with_key_file({{"JS_MODE", "1"}}, 0),
            "[错误] 预申报失败！找不到文件" + shown_path(kFolder + "/sb_lsck.dbf"));
  EXPECT_EQ(with_key_file({}, 1), "[错误] 申报失败！找不到文件" + shown_path(kFolder + "/sb_lsck.dbf"));
  // The files copied before the missing one stay in the staging folder after the failure.
  EXPECT_THAT(temp.list("install/OriginalFile"), ElementsAre("sb_bnsh.dbf", "sb_cksh.dbf"));

  // A damaged key file ends in an exception that the caller must catch, not in a box.
  put("sb_sysin.dbf", "damaged");
  EXPECT_THROW(dovr(1, 1), platform::FileError);
}

TEST_F(Packaging, TheTypedMethodsStopAtTheirFirstFailingStep) {
  EXPECT_EQ(refusal(typed("")), "[错误] 申报失败！");
  EXPECT_THAT(refusal(typed("SCJLH")), HasSubstr("您的核销数据jlsb.dbf中无数据"));
  // The short date now fails SCJLH before its check for records, which the call above reached. It
  // stays in place so that types passing the version check below still have a later step to fail
  // at.
  order.sbrq = "202";
  EXPECT_EQ(refusal(typed("SCJLH")), "[错误] 获取批次号失败:202");
  // SCGHW builds its batch from the fifth and sixth characters of the date and 00. This date has
  // neither, so only 00 is left.
  EXPECT_EQ(refusal(typed("SCGHW")), "[错误] 获取批次号失败:00");

  put("cpinfo.dbf", dbf_file(cpinfo_fields({{"sb_version", "14.0"}})));
  EXPECT_THAT(refusal(typed("WMXX")), HasSubstr("升级到外贸企业SorvaneV15.0或更高"));
  EXPECT_THAT(refusal(typed("WMGHW")), HasSubstr("获取批次号失败")) << "version 13 is enough for it";
  put("cpinfo.dbf", dbf_file(cpinfo_fields({{"sb_version", "12.0"}})));
  for (const char* type : {"WMGHW", "SCJLB"})
    EXPECT_THAT(refusal(typed(type)), HasSubstr("升级到生产企业SorvaneV13.0或更高"));
  // The version is still too old, but JS_MODE is now reported instead, so it is checked first.
  put("cpinfo.dbf", dbf_file(cpinfo_fields({{"sb_version", "12.0"}, {"JS_MODE", "2"}})));
  EXPECT_EQ(refusal(typed("SCFZC")), "[错误] 申报失败！生产企业计税办法有错误，请重新填写。");
  EXPECT_EQ(refusal(typed("SCJLB")), "[错误] 申报失败！非生产企业,不能进行申报！");
}

// dovr takes a batch of four to six characters as it stands, blanks and all. The typed methods take one of
// exactly four once trimmed, and show it untrimmed when they refuse it.
TEST_F(Packaging, ABatchMustBeOfItsLength) {
  // Month 03 and number 12345 make seven characters, one more than dovr takes.
  put("sb_tshzb.dbf", dbf_file({{"SB_YM", "202603"}, {"SB_PC", "12345"}}));
  EXPECT_EQ(refusal(dovr(1, 1)), "[错误] 获取批次号失败:0312345");
  put("sb_tshzb.dbf", dbf_file({{"SB_YM", "202603"}, {"SB_PC", "12"}}));
  // The month comes from the key file, not from sb_tshzb.dbf, which still says 202603: what
  // follows the year is just 3, and 312 is one character short.
  put("sb_sysin.dbf", dbf_file(sysin_fields({{"SB_YM", "20263"}})));
  EXPECT_EQ(refusal(dovr(1, 1)), "[错误] 获取批次号失败:312");
  // The fifth and sixth characters are a blank and 5. With 00 that makes four characters, but only
  // three once trimmed.
  order.sbrq = "2026 515";
  EXPECT_EQ(refusal(typed("SCGHW")), "[错误] 获取批次号失败: 500");
  order.sbrq = support::kDeclarationDate;
  put("xxcx.dbf", dbf_file({{"SB_PC", "123"}}));
  EXPECT_EQ(refusal(typed("WMXX")), "[错误] 获取批次号失败:04123");

  // The lengths accepted here are four, six, and four with the blank counted.
  for (const auto& [period, number, batch] :
       {std::tuple{"202603", "12", "0312"}, {"202603", "1234", "031234"}, {"2026 3", "12", " 312"}}) {
    put("sb_sysin.dbf", dbf_file(sysin_fields({{"SB_YM", period}})));
    put("sb_tshzb.dbf", dbf_file({{"SB_YM", "202603"}, {"SB_PC", number}}));
    EXPECT_NE(dovr(1, 1), "");
    EXPECT_THAT(state.FPackageName, StartsWith("WMSB_3301960001_" + std::string(batch) + "_20260515"));
  }
  // A blank, 4 and the 123 left in xxcx.dbf make five characters, and trimming brings them to the
  // four required. With month 04 the same number was refused above.
  put("cpinfo.dbf", dbf_file(cpinfo_fields({{"SB_YM", "2026 4"}})));
  EXPECT_NE(typed("WMXX"), "");
  EXPECT_THAT(state.FPackageName, StartsWith("WMXX_3301960001_4123_20260515"));
  EXPECT_EQ(user.shown(), "");
}

// The code is padded to 22 bytes, and a longer one is kept whole.
TEST_F(Packaging, TheBusinessHeadHoldsTheWholeCode) {
  // The codes have 21, 22 and 23 characters, so one blank, none and none stand before 1002.
  for (const auto& [code, head] : {std::pair{"330196000123456789012", "330196000123456789012 1002"},
                                   {"3301960001234567890123", "33019600012345678901231002"},
                                   {"33019600012345678901234", "330196000123456789012341002"}}) {
    order.Qydm = code;
    put("sb_sysin.dbf", dbf_file(sysin_fields({{"CPCODE", code}})));
    EXPECT_NE(dovr(1, 1), "");
    EXPECT_EQ(state.FBusinessHead, "BusinessHead=" + std::string(head));
    EXPECT_THAT(state.FPackageName, StartsWith("WMSB_" + std::string(code) + "_0312_"));
  }
  EXPECT_EQ(user.shown(), "");
}

// The name ends in the declaration date and the time of day of the call: hours, minutes, seconds and
// milliseconds.
TEST_F(Packaging, ThePackageIsNamedForTheTimeOfTheCall) {
  // Each part has a fixed width, nine digits in all, so comparing the texts as strings compares
  // the times.
  const auto time_of_day = [] {
    const platform::LocalTime now = platform::local_time();
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d%03d", now.hour, now.minute, now.second, now.millisecond);
    return std::string(text);
  };
  // The clock is read on both sides of the call, and the time in the name must lie between. Across
  // midnight, say from 235959990 to 000000005, it must be at or after the first or at or before
  // the second.
  const std::string before = time_of_day();
  ASSERT_NE(dovr(1, 1), "");
  const std::string after = time_of_day();
  const std::string& name = state.FPackageName;
  // The size is unsigned, so taking 9 from a shorter name would wrap round.
  ASSERT_GT(name.size(), 9u);
  EXPECT_EQ(name.substr(0, name.size() - 9), "WMSB_3301960001_0312_20260515");
  const std::string named = name.substr(name.size() - 9);
  // At midnight the time of day begins again.
  EXPECT_TRUE(before <= after ? before <= named && named <= after : before <= named || named <= after)
      << before << " " << named << " " << after;
}

TEST_F(Packaging, TheBatchFallsBackWhenAFileHasNoRecords) {
  // Month 04 still comes from cpinfo.dbf, but the number becomes 14. The next test empties
  // wuxx.dbf as well and gets 99, so that file is asked second and 99 is the last resort.
  put("xxcx.dbf", dbf_file({{"SB_PC", "01"}}, 0));
  typed("WMXX");
  EXPECT_THAT(state.FPackageName, StartsWith("WMXX_3301960001_0414_"));
  put("sb_tshzb.dbf", dbf_file({{"SB_PC", "01"}}, 0) + "\x1A");
  dovr(1, 1);
  EXPECT_THAT(state.FPackageName, StartsWith("WMSB_3301960001_0399_"));
  EXPECT_EQ(user.shown(), "");
}

// dBase ends an empty table with the marker 0x1A right after its header. Such a table reads as one without
// it: as a key file it fails the first check, and as a file of batches it has none.
TEST_F(Packaging, AnEmptyTableEndsTheSameWithOrWithoutItsEndMarker) {
  // The tables get no records, so neither month 12 nor number 02 may turn up in a package name.
  const support::DbfFields batch_fields = {{"SB_YM", "202612"}, {"SB_PC", "02"}};
  const std::string old_code_library = "[错误] " + utf8(text::kOldCodeLibrary());
  const struct {
    const char* method;
    std::vector<std::pair<std::string, support::DbfFields>> empty_tables;
    std::string outcome;
  } cases[] = {
      {"dovr12", {{"cpinfo.dbf", cpinfo_fields()}}, old_code_library},
      {"dovr11", {{"sb_sysin.dbf", sysin_fields()}}, old_code_library},
      {"WMXX", {{"xxcx.dbf", batch_fields}, {"wuxx.dbf", batch_fields}}, "WMXX_3301960001_0499_20260515 "},
  };
  for (const auto& [method, empty_tables, outcome] : cases) {
    const DeclarationCase& declaration =
        *std::ranges::find(support::declaration_cases(), method, &DeclarationCase::method);
    for (const char* end : {"", "\x1A"}) {
      SCOPED_TRACE(method + std::string(*end ? " with" : " without") + " the marker");
      support::write_declarations(temp, kFolder, declaration.type);
      for (const auto& [file, fields] : empty_tables) put(file, dbf_file(fields, 0) + end);
      const std::string package =
          declaration.is_dovr() ? dovr(declaration.SbType(), declaration.QyType()) : typed(declaration.type);
      const std::string& name = state.FPackageName;
      // A failed call leaves the name of an earlier round in the state, so the name counts only
      // when there is a package. Its last nine digits are cut off because they change with the
      // clock.
      EXPECT_EQ((package.empty() ? "" : name.substr(0, name.size() - 9) + " ") + user.shown(), outcome);
    }
  }
}

// When the period cannot be read, the text explaining why arrives where the batch should be. It
// must be refused as a batch and must not become part of a package name.
TEST_F(Packaging, AMessageNeverGoesOutAsThePeriod) {
  put("sb_sysin.dbf", dbf_file(sysin_fields({{"SB_YM", ""}})));
  for (const std::string& told : {refusal(dovr(1, 1)), refusal(typed("WMWRD"))}) {
    EXPECT_THAT(told,
                testing::AllOf(StartsWith("[错误] 获取批次号失败:申报文件"), HasSubstr("缺少SB_YM字段!")));
  }
}

TEST_F(Packaging, NoInputCanSteerThePackageOutOfItsFolder) {
  // Month 03 and these four characters make six, a length dovr accepts, so the batch has to be
  // refused for what it contains.
  put("sb_tshzb.dbf", dbf_file({{"SB_YM", "202603"}, {"SB_PC", "\\..\\"}}));
  EXPECT_EQ(refusal(dovr(1, 1)), "[错误] 获取批次号失败:03\\..\\");
  for (const char* date : {"20260515\\..", "20260515/..", "20260515:x"}) {
    order.sbrq = date;
    EXPECT_EQ(refusal(dovr(1, 2)) + refusal(typed("SCSY")) + refusal(typed("SCJLB")), "");
  }
  // An asterisk is no path separator, so this date gets as far as the zipping step and fails there
  // with its box.
  order.sbrq = "20260515*";
  EXPECT_EQ(refusal(typed("SCSY")), "[错误] 文件压缩失败！");

  // In GBK the second byte of this character is 0x5C, the backslash, so a check that looked at
  // single bytes would refuse a valid code.
  order = {gbk("誠"), temp.path(kFolder + "/"), support::kDeclarationDate};
  put("cpinfo.dbf", dbf_file(cpinfo_fields({{"CPCODE", "誠"}})));
  EXPECT_NE(typed("SCSY"), "") << "its second byte is no separator";
}

TEST_F(Packaging, AChosenFolderIsRemembered) {
  order.dir = "";
  EXPECT_EQ(refusal(dovr(1, 1)), "[请选择申报文件所在路径]  + [错误] 申报文件路径选择失败。");
  // The order still names no folder, so both calls below open the browser. The first finds nothing
  // remembered, and the second is offered the folder chosen in the first, with a slash added.
  user.folder = temp.path(kFolder);
  EXPECT_NE(dovr(1, 1), "");
  EXPECT_NE(typed("SCSY"), "");
  EXPECT_EQ(user.shown(),
            "[请选择申报文件所在路径]  + [请选择申报文件所在路径] " + shown_path(kFolder + "/"));
  EXPECT_EQ(temp.read("install/qelt.ini"), "[qelt]\r\nsbPath=" + temp.path(kFolder + "/") + "\r\n");
}

// A typed method empties the staging folder before it opens the browser, so what turns up meanwhile stands
// for whatever could not be deleted.
TEST_F(Packaging, LeftoversNeitherEnterThePackageNorHideAFailedCopy) {
  order.dir = "";
  user.folder = temp.path(kFolder);
  // Creating a file below ygsb.dbf makes that name a folder that is not empty, so the copy cannot
  // take its place. The call must report the file as missing and not accept the leftover.
  user.meanwhile = [&] { temp.write("install/OriginalFile/ygsb.dbf/in the way", ""); };
  EXPECT_THAT(refusal(typed("SCSY")),
              testing::EndsWith("[错误] 申报失败！找不到文件" + shown_path(kFolder + "/ygsb.DBF")));

  // The browser opens again and the same leftover turns up, yet the package may list only the two
  // files of its own type.
  temp.write("package.zip", Base64DecodeString(typed("SCGHW")));
  EXPECT_EQ(run_on_host(temp, "unzip -Z1 package.zip"), "cpinfo.DBF\nzyhw.DBF\n");
}

// A box runs the thread's messages, so a page's timer may package another folder before this call is done.
TEST_F(Packaging, ACallFromInsideABoxLeavesThePackageItsOwnFiles) {
  // Each with a file of ours that the batch is looked for in.
  for (const auto& [type, unreadable] : {std::pair{"WMSB", "SB_TSHZB.DBF"}, {"WMXX", "XXCX.DBF"}}) {
    SCOPED_TRACE(type);
    support::write_ours_and_theirs(temp, type);
    // The unreadable file raises a box during the search for the batch, and that box is what
    // starts the nested call. The outer call then carries on and still succeeds.
    temp.write("ours/" + std::string(unreadable), "no DBF");
    const std::string form = type;
    std::string nested;
    UploadState nested_state;
    // The flag is set before the nested call begins. That call uses the same scripted user, so a
    // box of its own would otherwise start yet another one.
    user.meanwhile = [&, started = false]() mutable {
      if (!std::exchange(started, true)) nested = package(form, "theirs", workspace, &nested_state);
    };
    const std::string outer = package(form, "ours", workspace, &state);
    EXPECT_THAT(user.shown(), HasSubstr("读取出错,非DBF格式文件！"));
    ASSERT_NE(outer, "");
    ASSERT_NE(nested, "");
    EXPECT_EQ(strangers_in({outer}, "ours") + strangers_in({nested}, "theirs"), "");
    // The nested call used the same archive folder, so this shows that the outer archive on disk
    // still matches the text returned. Comparing inside EXPECT_TRUE keeps the binary data out of a
    // failure message.
    EXPECT_TRUE(temp.read("install/ZipFile/" + state.FPackageName + ".zip") == Base64DecodeString(outer));
  }
}

TEST_F(Packaging, TwoThreadsPackagingAtOnceEachGetTheirOwnFiles) {
  constexpr int kCalls = 30;
  support::write_ours_and_theirs(temp, "WMSB");
  const std::string folders[] = {"ours", "theirs"};
  // Each thread appends only to the vectors at its own index, so they need no lock.
  std::vector<std::string> packages[2], told[2];
  {
    // The threads join when this vector goes out of scope at the end of the block, before the
    // results are read.
    std::vector<std::jthread> threads;
    for (const int side : {0, 1}) {
      // The side is captured by value because the loop variable is gone while the thread still
      // runs.
      threads.emplace_back([&, side] {
        support::ScriptedDialogs own_user;
        // Each thread has its own user and upload state but the same folders, so the two compete
        // for the staging and archive folders.
        const Workspace own{workspace.folders, own_user};
        for (int call = 0; call < kCalls; ++call) {
          UploadState own_state;
          packages[side].push_back(package("WMSB", folders[side], own, &own_state));
          told[side].push_back(own_user.shown());
        }
      });
    }
  }
  for (const int side : {0, 1}) {
    EXPECT_THAT(told[side], testing::Each(""));
    EXPECT_EQ(strangers_in(packages[side], folders[side]), "");
  }
}

TEST_F(Packaging, AnArchiveThatCannotBeWrittenIsAFailure) {
  // A plain file under this name keeps the archive folder from being made, so the failure comes at
  // the zipping step, after the checks and the copying.
  temp.write("install/ZipFile", "a file where the folder should be");
  EXPECT_EQ(refusal(dovr(1, 1)), "[错误] 文件压缩失败！");
}

}  // namespace
}  // namespace control
