#include "control/checks.h"

#include "platform/files.h"
#include "tests/control/fixture.h"

namespace control {
namespace {

using support::cpinfo_fields;
using support::DbfFields;
using support::kEnterpriseCode;
using support::sysin_fields;

class Checks : public ControlTest {
 protected:
  // The folder, after one of its files has been written.
  DataFolder with(const std::string& file, const DbfFields& fields, size_t records = 1) {
    temp.write(file, dbf_file(fields, records));
    return {temp.path(""), user};
  }

  std::string key_file(const DbfFields& changes) {
    return with("key.dbf", sysin_fields(changes)).path + "key.dbf";
  }

  std::string lacks_fields(const std::string& file) const {
    return "申报文件" + shown_path("/" + file) + "缺少CPCODE或SB_YM或NOTE或JS_MODE字段!";
  }
};

TEST_F(Checks, TheClientVersionMustReachItsThreshold) {
  const std::pair<const char*, int> highest_passed[] = {
      {"15.0", 15},    {" 15. ", 15},     {"15.0.3", 15}, {"15.0b", 15}, {"100.1", 15},
      {"14.9995", 15}, {"14.9995.1", 15}, {"14.99", 13},  {"13.0", 13},  {"12.9", 0},
      {"15", 0},       {"V15.0", 0},      {"15.x.1", 0},  {"", 0},
  };
  for (const auto& [version, passed] : highest_passed) {
    const std::string path = key_file({{"sb_version", version}});
    EXPECT_EQ(CheckClientVersion(user, kForeignTrade, path), passed >= 15) << version;
    EXPECT_EQ(CheckClientVersion(user, kManufacturing, path), passed >= 13) << version;
    EXPECT_FALSE(CheckClientVersion(user, 3, path));
  }
}

TEST_F(Checks, TheCodeLibraryAndTheCustomsDateMustBeCurrent) {
  EXPECT_TRUE(CheckCodeLibVersion(user, key_file({{"CM_VERSION", "......2014"}})));
  EXPECT_TRUE(CheckCustomsDateSetting(user, key_file({})));
  for (const char* version : {"CMCODE2013C_20140201", "CMCODE201", "CM", "CMCODE20X4", ""}) {
    EXPECT_FALSE(CheckCodeLibVersion(user, key_file({{"CM_VERSION", version}}))) << version;
  }
  EXPECT_FALSE(CheckCustomsDateSetting(user, key_file({{"BGDTZ_DATE", "20110901 "}})));
  EXPECT_FALSE(CheckCodeLibVersion(user, temp.path("missing.dbf")));
  EXPECT_FALSE(CheckCodeLibVersion(user, with("key.dbf", sysin_fields(), 0).path + "key.dbf"));
}

// The software's settings are looked up in any letter case, and the first field of the name counts.
TEST_F(Checks, OfTwoSettingsThatDifferOnlyInLetterCaseTheFirstDecides) {
  const DbfFields old_first = {{"SB_VERSION", "12.0"},
                               {"sb_version", "15.0"},
                               {"cm_version", "CMCODE2013A_20130101"},
                               {"Cm_version", "CMCODE2014A_20140201"},
                               {"bgdtz_date", "20110902"},
                               {"BGDTZ_DATE", "20110901"}};
  DbfFields new_first = old_first;
  for (size_t i = 0; i < new_first.size(); i += 2) std::swap(new_first[i].second, new_first[i + 1].second);
  for (const auto& [fields, current] : {std::pair{old_first, false}, {new_first, true}}) {
    const std::string path = with("key.dbf", fields).path + "key.dbf";
    EXPECT_EQ(CheckClientVersion(user, kManufacturing, path), current);
    EXPECT_EQ(CheckClientVersionSC(user, path), current);
    EXPECT_EQ(CheckCodeLibVersion(user, path), current);
    EXPECT_EQ(CheckCustomsDateSetting(user, path), current);
  }
}

TEST_F(Checks, AForeignTradeKeyFileGetsTheMessageOfItsLastBadField) {
  const std::pair<DbfFields, std::string> cases[] = {
      {{}, "00"},
      {{{"CPCODE", "3301960001 "}},
       "申报数据企业代码为3301960001 ，与登陆用户3301960001不一致,请选择本企业的申报文件！"},
      {{{"CPCODE", "9"}, {"JS_MODE", "1"}}, "非'单票对应'申报数据,不能进行申报！"},
      {{{"JS_MODE", "1"}, {"NOTE", "预退税申报 "}},
       "申报数据为预申报文件，不能进行正式申报操作，请使用预申报！"},
      {{{"CPCODE", "9"}, {"NOTE", ""}}, lacks_fields("sb_sysin.dbf")},
      {{{"CPCODE", ""}}, lacks_fields("sb_sysin.dbf")},
      {{{"JS_MODE", ""}}, lacks_fields("sb_sysin.dbf")},
  };
  for (const auto& [changes, expected] : cases) {
    EXPECT_EQ(
        utf8(CheckSysinFile(with("sb_sysin.dbf", sysin_fields(changes)), kEnterpriseCode, gbk("正式申报"))),
        expected);
  }
  EXPECT_EQ(utf8(CheckSysinFile(with("sb_sysin.dbf", sysin_fields()), kEnterpriseCode, gbk("预退税申报"))),
            "申报数据为正式申报文件，不能进行预申报操作，请使用正式申报！");
  EXPECT_EQ(utf8(CheckSysinFile(with("sb_sysin.dbf", sysin_fields(), 0), kEnterpriseCode, "")),
            "记录不能为空!");

  // The content's fields must be named exactly: another letter case is another field.
  DbfFields lower_case = sysin_fields({{"CPCODE", ""}});
  lower_case.emplace_back("cpcode", kEnterpriseCode);
  EXPECT_EQ(utf8(CheckSysinFile(with("sb_sysin.dbf", lower_case), kEnterpriseCode, gbk("正式申报"))),
            lacks_fields("sb_sysin.dbf"));
  DbfFields beside = sysin_fields();
  beside.insert(beside.end(), {{"cpcode", "9"}, {"js_mode", "1"}, {"Note", "预退税申报"}});
  EXPECT_EQ(CheckSysinFile(with("sb_sysin.dbf", beside), kEnterpriseCode, gbk("正式申报")), kPassed);
}

TEST_F(Checks, AManufacturersKeyFileMustBeOfTheMonthBefore) {
  const std::tuple<DbfFields, const char*, std::string> cases[] = {
      {{}, "202605", "00"},
      {{{"SB_YM", "202512  "}}, "202601", "00"},
      {{{"SB_YM", ""}}, "whenever", "00"},
      {{{"SB_YM", "202605 "}},
       "202605",
       "申报数据为[202605 ]年月的文件，不符合本月[202604]的申报文件，\r\n请选择正确的申报文件！"},
      {{}, "26.5.1", "记录不能为空！"},
      {{{"JS_MODE", "2"}}, "202605", "非'单票对应'申报数据,不能进行申报！"},
      {{{"JS_MODE", ""}}, "202605", lacks_fields("cpinfo.dbf")},
  };
  for (const auto& [changes, period, expected] : cases) {
    EXPECT_EQ(utf8(CheckCpinfoFile(with("cpinfo.dbf", cpinfo_fields(changes)), kEnterpriseCode, period)),
              expected);
  }
}

TEST_F(Checks, TheTypedChecksDifferInTheModesTheyAllow) {
  const auto results = [&](const char* mode) {
    const DataFolder folder = with("cpinfo.dbf", cpinfo_fields({{"JS_MODE", mode}}));
    return utf8(CheckRecordCpinfo(folder, kEnterpriseCode) + "|" +
                CheckCpinfoTaxMode(folder, kEnterpriseCode, "cpinfo.dbf") + "|" +
                CheckCpinfoCode(folder, kEnterpriseCode, "cpinfo.dbf"));
  };
  EXPECT_EQ(results("2"), "非生产企业,不能进行申报！|生产企业计税办法有错误，请重新填写。|00");
  EXPECT_EQ(results("3"), "非生产企业,不能进行申报！|00|00");
  EXPECT_EQ(results(""), lacks_fields("cpinfo.dbf") + "|" + lacks_fields("cpinfo.dbf") + "|00");

  // The typed forms name their key file, and the message names it too.
  const DataFolder folder = with("sb_sysin.DBF", cpinfo_fields({{"CPCODE", ""}}));
  EXPECT_EQ(utf8(CheckCpinfoCode(folder, kEnterpriseCode, "sb_sysin.DBF")), lacks_fields("sb_sysin.DBF"));
  EXPECT_EQ(utf8(CheckCpinfoTaxMode(folder, kEnterpriseCode, "sb_sysin.DBF")), lacks_fields("sb_sysin.DBF"));
  EXPECT_EQ(utf8(CheckRecordCpinfo(with("cpinfo.dbf", cpinfo_fields({{"CPCODE", ""}})), kEnterpriseCode)),
            lacks_fields("cpinfo.dbf"));
  // The file's last field is tested like the others.
  EXPECT_EQ(utf8(CheckCpinfoCode(with("code.dbf", {{"CPCODE", "9"}}), kEnterpriseCode, "code.dbf")),
            "申报数据企业代码为9，与登陆用户3301960001不一致,请选择本企业的申报文件！");
}

TEST_F(Checks, ExactlyTheRightRecordFileMustHaveRecords) {
  const std::string both_or_neither =
      "你的数据中jlba.dbf和jlsb.dbf都有数据（都无数据），请检查数据后重新发送。";
  constexpr int kMissing = -1;
  const std::tuple<const char*, int, int, std::string> cases[] = {
      {"SCJLB", 1, 1, both_or_neither},
      {"SCJLH", 0, 0, both_or_neither},
      {"SCJLH", kMissing, 0, both_or_neither},
      {"SCJLB", 0, 1, "你的备案数据jlba.dbf中无数据，请检查数据后重新发送。"},
      {"SCJLB", kMissing, 1, "你的备案数据jlba.dbf中无数据，请检查数据后重新发送。"},
      {"SCJLH", 1, 0, "您的核销数据jlsb.dbf中无数据，请检查数据后重新发送。"},
      {"SCJLH", 1, kMissing, "您的核销数据jlsb.dbf中无数据，请检查数据后重新发送。"},
      {"SCJLB", 1, 0, ""},
      {"SCJLB", 2, kMissing, ""},
      {"SCJLH", 0, 1, ""},
      {"SCJLH", kMissing, 1, ""},
      {"scjlb", 0, 1, ""},
  };
  for (const auto& [type, filings, write_offs, expected] : cases) {
    SCOPED_TRACE(testing::Message() << type << " " << filings << " " << write_offs);
    for (const auto& [file, records] : {std::pair{"jlba.dbf", filings}, {"jlsb.dbf", write_offs}}) {
      platform::remove_file(temp.path(file));
      if (records != kMissing) with(file, {{"A", "a"}}, static_cast<size_t>(records));
    }
    std::string message;
    EXPECT_EQ(CheckRecordFiles(type, {temp.path(""), user}, &message), expected.empty());
    EXPECT_EQ(utf8(message), expected);
  }
  temp.write("jlba.dbf", dbf_file({{"A", "a"}}).substr(0, 40));
  std::string message;
  EXPECT_THROW(CheckRecordFiles("SCJLB", {temp.path(""), user}, &message), std::runtime_error);
}

TEST_F(Checks, TheReadersGiveAValueOrWhatStandsInForIt) {
  const auto results = [&](const DataFolder& folder, const char* file = "f.dbf") {
    const Period period = ReadDeclYearMonth(folder, file);
    return utf8((period.known ? "" : "?") + period.text + "|" + ReadBatchNo(folder, file) + "|" +
                ReadBatchField(folder, file));
  };
  const std::string path = shown_path("/f.dbf"), file = "申报文件" + path;
  EXPECT_EQ(results(with("f.dbf", {{"SB_YM", "202603 "}, {"SB_PC", " 01 "}})), "202603 |01|01");
  EXPECT_EQ(results(with("f.dbf", {{"SB_YM", "202603"}, {"SB_PC", "1 "}})),
            "202603|" + file + "的SB_PC字段值为空!|1");
  EXPECT_EQ(results(with("f.dbf", {{"SB_PC", "01"}, {" sb_pc", "02"}})),
            "?" + file + "缺少SB_YM字段!|" + file + "缺少SB_YM或SB_PC字段!|02");
  EXPECT_EQ(results(with("f.dbf", {{"SB_YM", "202603"}}, 0)), "?" + path + "记录不能为空!|99|99");
  EXPECT_EQ(user.shown(), "");

  EXPECT_EQ(results({temp.path(""), user}, "none"),
            "?申报文件" + shown_path("/none") + "记录不能为空！|99|99");
  EXPECT_THAT(user.shown(), testing::StartsWith("[错误] 输入批次错误：Cannot open"));
}

}  // namespace
}  // namespace control
