// The typed declaration methods: what each form asks of the declaration software and of its files.

#include "control/declarations.h"

#include "control/packaging.h"
#include "platform/text.h"
#include "tests/control/fixture.h"

namespace control {
namespace {

using support::cpinfo_fields;
using support::DbfFields;
using support::sysin_fields;
using testing::ElementsAre;
using testing::StartsWith;

const std::string kFolder = "forms";

// Every typed form, with SCFZC, which no method of the page reaches.
std::vector<std::string> typed_forms() {
  std::vector<std::string> types = {"SCFZC"};
  for (const support::DeclarationCase& declaration : support::declaration_cases())
    if (!declaration.is_dovr()) types.push_back(declaration.type);
  return types;
}

class TypedForms : public ControlTest {
 protected:
  // The declaration software names its files in capitals; the folder has them so.
  void put(const std::string& file, const std::string& bytes) { temp.write(kFolder + "/" + file, bytes); }

  std::string typed(const std::string& type) {
    return (type.starts_with("SCJL") ? SendRecordDeclaration : SendTypedDeclaration)(workspace, type, order,
                                                                                     &state);
  }

  Order order{support::kEnterpriseCode, temp.path(kFolder), support::kDeclarationDate};
  UploadState state{"", "earlier", "", ""};
};

TEST_F(TypedForms, EachFormNeedsTheClientVersionOfItsRow) {
  const std::string needs_15 = " WMYXX WMXX WMXXQQ WMWRD ";
  const std::string too_old = "发送失败！系统校验到您当前使用的客户端版本过低，请将客户端版本升级到";
  const std::string to_13 = "[错误] " + too_old + "生产企业SorvaneV13.0或更高版本，重新生成申报数据并发送！";
  const std::string to_15 = "[错误] " + too_old + "外贸企业SorvaneV15.0或更高版本，重新生成申报数据并发送！";
  for (const char* version : {"12.9", "13.0", "14.99", "15.0"}) {
    for (const std::string& type : typed_forms()) {
      SCOPED_TRACE(type + " " + version);
      support::write_declarations(temp, kFolder, type);
      // Only the form's own key file has the version; the other one is new enough for every form.
      const DbfFields version_field = {{"sb_version", version}};
      if (type == "WMWRD") {
        put("SB_SYSIN.DBF", dbf_file(sysin_fields(version_field)));
      } else {
        put("CPINFO.DBF", dbf_file(cpinfo_fields(version_field)));
      }
      const double least = needs_15.find(" " + type + " ") != std::string::npos ? 15 : 13;
      const bool passes = std::stod(version) >= least;
      EXPECT_EQ(typed(type).empty(), !passes);
      EXPECT_EQ(user.shown(), passes ? "" : least == 15 ? to_15 : to_13);
    }
  }
}

TEST_F(TypedForms, TheBatchComesFromTheFirstFileThatHasOne) {
  struct Case {
    std::string type;
    std::vector<std::pair<std::string, std::string>> files;
    std::string batch_or_refusal;
  };
  const std::string no_batch = dbf_file({{"SB_YM", "202612"}, {"SB_PC", "  "}});
  const std::string month_with_blank = dbf_file(cpinfo_fields({{"SB_YM", "2026 4"}}));
  const Case cases[] = {
      {"WMXX", {{"XXCX.DBF", no_batch}}, "0414"},
      {"WMXX", {{"XXCX.DBF", dbf_file({{"SB_YM", "202612"}})}}, "0414"},
      {"WMXX", {{"XXCX.DBF", dbf_file({{"SB_PC", "99"}})}}, "0414"},
      {"WMXX", {{"XXCX.DBF", dbf_file({{"SB_PC", "07"}})}}, "0407"},
      {"SCXXQQ", {{"XXCX.DBF", no_batch}}, "0514"},
      {"WMWRD", {{"SB_CKSH2.DBF", no_batch}}, "0316"},
      {"SCWRD", {{"CKSH2.DBF", no_batch}}, "0501"},
      // A batch is four characters once trimmed, and the user sees it as it was.
      {"WMXX", {{"XXCX.DBF", dbf_file({{"SB_PC", "123"}})}}, "[错误] 获取批次号失败:04123"},
      {"WMXX", {{"XXCX.DBF", dbf_file({{"SB_PC", "1"}})}}, "[错误] 获取批次号失败:041"},
      {"WMXX", {{"CPINFO.DBF", month_with_blank}}, "[错误] 获取批次号失败: 413"},
      {"WMXX", {{"CPINFO.DBF", month_with_blank}, {"XXCX.DBF", dbf_file({{"SB_PC", "123"}})}}, "4123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.files.front().first + " " + c.batch_or_refusal);
    support::write_declarations(temp, kFolder, c.type);
    for (const auto& [file, bytes] : c.files) put(file, bytes);
    state.FPackageName = "earlier";
    const std::string package = typed(c.type);
    if (c.batch_or_refusal.starts_with("[")) {
      EXPECT_EQ(package, "");
      EXPECT_EQ(user.shown(), c.batch_or_refusal);
      EXPECT_EQ(state.FPackageName, "earlier");
    } else {
      EXPECT_EQ(user.shown(), "");
      EXPECT_THAT(state.FPackageName, StartsWith(c.type + "_3301960001_" + c.batch_or_refusal + "_20260515"));
    }
  }
}

TEST_F(TypedForms, AnEnterpriseCodeThatCouldNameAnotherFolderStopsWithoutAWord) {
  support::write_declarations(temp, kFolder, "WMSB");
  temp.write("install/OriginalFile/earlier.dbf", "");
  for (const char* code : {"3301960001\\..", "../3301960001", "C:3301960001"}) {
    order.Qydm = code;
    // The files name the same enterprise, so that nothing but the code's characters can stop the call.
    put("CPINFO.DBF", dbf_file(cpinfo_fields({{"CPCODE", code}})));
    put("SB_SYSIN.DBF", dbf_file(sysin_fields({{"CPCODE", code}})));
    for (const std::string type : {"dovr", "SCSY", "SCJLB"}) {
      SCOPED_TRACE(std::string(code) + " " + type);
      const std::string package =
          type == "dovr" ? SendDeclaration(workspace, 1, 1, order, &state) : typed(type);
      EXPECT_EQ(package, "");
      EXPECT_EQ(user.shown(), "");
      EXPECT_EQ(state.FPackageName, "earlier");
      EXPECT_THAT(temp.list("install/OriginalFile"), ElementsAre("earlier.dbf"));
    }
  }
}

// Even a call that ends at the folder browser throws away what an earlier packaging staged. dovr only does
// so once it knows the kind of enterprise.
TEST_F(TypedForms, EveryFormEmptiesTheStagingFolderBeforeTheFolderIsChosen) {
  order.dir = "";
  const auto leave_files = [&] {
    temp.write("install/OriginalFile/earlier.dbf", "");
    temp.write("install/OriginalFile/deeper/earlier.dbf", "");
  };
  for (const std::string& type : typed_forms()) {
    SCOPED_TRACE(type);
    leave_files();
    EXPECT_EQ(typed(type), "");
    EXPECT_EQ(user.shown(), "[请选择申报文件所在路径]  + [错误] 申报文件路径选择失败。");
    EXPECT_THAT(temp.list("install/OriginalFile"), ElementsAre());
  }
  leave_files();
  EXPECT_EQ(SendDeclaration(workspace, 1, 2, order, &state), "");
  EXPECT_EQ(user.shown(), "[请选择申报文件所在路径]  + [错误] 申报文件路径选择失败。");
  EXPECT_THAT(temp.list("install/OriginalFile"), ElementsAre("deeper", "earlier.dbf"));
}

// The software's checks as dovr shows them: each message whole, since users compare it with their manuals.
TEST_F(TypedForms, EachCheckOfTheSoftwareTellsItsWholeMessage) {
  const std::pair<DbfFields, std::string> cases[] = {
      {{{"CM_VERSION", "CMCODE2013A_20130101"}},
       "发送失败！系统校验到您当前使用的商品代码库版本与审核系统不一致，请将代码库更新至最新版本CMCODE2014A_"
       "20140201后，重新生成申报数据并发送！"},
      {{{"sb_version", "14.99"}},
       "发送失败！系统校验到您当前使用的客户端版本过低，请将客户端版本升级到生产企业SorvaneV13.0和外贸企业"
       "SorvaneV15.0或更高版本，重新生成申报数据并发送！"},
      {{{"BGDTZ_DATE", "20110902"}},
       "发送失败！系统校验到企业申报启动18位报关单日期与系统设置的2011-09-01不符，请修改后重新申报！"},
  };
  support::write_declarations(temp, kFolder, "WMSB");
  for (const auto& [changes, message] : cases) {
    put("SB_SYSIN.DBF", dbf_file(sysin_fields(changes)));
    EXPECT_EQ(SendDeclaration(workspace, 1, 1, order, &state), "");
    EXPECT_EQ(user.shown(), "[错误] " + message);
  }
}

}  // namespace
}  // namespace control
