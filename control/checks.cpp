#include "control/checks.h"

#include <functional>

#include "control/dbf.h"
#include "control/workspace.h"
#include "platform/files.h"
#include "platform/text.h"

namespace control {
namespace {

using platform::cut;
using platform::Dialogs;
using platform::equal_ignoring_case;
using platform::parse_integer;
using platform::slice;
using platform::trim;

// ---- Reading

struct FirstRecord {
  std::vector<std::string> names;
  std::vector<std::string> values;  // One for each name, or none at all.

  // The value of the last field whose name matches, if any does.
  std::optional<std::string> find(const std::function<bool(std::string_view)>& matches) const {
    for (size_t i = values.size(); i-- > 0;) {
      if (matches(names[i])) return values[i];
    }
    return std::nullopt;
  }

  std::optional<std::string> find_exactly(std::string_view wanted) const {
    return find([wanted](std::string_view name) { return name == wanted; });
  }
};

FirstRecord read_first_record(Dialogs& dialogs, const std::string& path) {
  TDBF file(path, dialogs);
  file.Open();
  file.First();
  return {file.FieldNames, file.ReadRecord()};
}

// The folder's own backslash is doubled here, and the messages show it so.
std::string path_in(const DataFolder& folder, const std::string& file_name) {
  return folder.path + "\\" + file_name;
}

// ---- The software's versions and settings

// The first field of that name in any letter case. Empty without the file, the field or a record.
std::string setting(Dialogs& dialogs, const std::string& key_path, std::string_view name) {
  if (!platform::file_exists(key_path)) return {};
  const FirstRecord record = read_first_record(dialogs, key_path);
  for (size_t i = 0; i < record.values.size(); ++i) {
    if (equal_ignoring_case(record.names[i], name)) return record.values[i];
  }
  return {};
}

// "15.0.3", "15.0", "15." and "15.0b" all read as 15. A version without a dot, or that is no number, reads as
// 0.
double version_number(std::string_view version) {
  const auto [major, rest, has_dot] = cut(trim(version), ".");
  const auto [minor, patch, has_patch] = cut(rest, ".");
  if (!has_dot) return 0;
  const bool minor_counts = has_patch || minor.find_first_not_of("0123456789") == std::string_view::npos;
  const std::string text = std::string(major) + "." + std::string(minor_counts ? trim(minor) : "");
  double number = 0;
  const char* const end = text.data() + text.size();
  return std::from_chars(text.data(), end, number).ptr == end ? number : 0;
}

// ---- The key file's content

using Complaint = std::optional<std::string>;

struct FieldTest {
  std::string_view name;
  std::function<Complaint(const std::string& value)> test;
  bool required = true;
};

std::string check_key_file(const DataFolder& folder, const std::string& file_name,
                           std::initializer_list<FieldTest> tests,
                           const Message& no_record = text::kNoRecord) try {
  const std::string path = path_in(folder, file_name);
  const FirstRecord record = read_first_record(folder.dialogs, path);
  if (record.values.empty()) return no_record();
  if (record.names.empty()) return text::kNoColumns();

  std::string message(kPassed);
  for (size_t i = 0; i < record.names.size(); ++i) {
    for (const FieldTest& field : tests) {
      if (field.name == record.names[i]) message = field.test(record.values[i]).value_or(message);
    }
  }
  for (const FieldTest& field : tests) {
    if (field.required && !record.find_exactly(field.name)) return text::kLacksKeyFields(path);
  }
  return message;
} catch (const std::exception&) {
  return no_record();
}

// Padding counts here: the field must hold the code and nothing else.
FieldTest enterprise_is(const std::string& code) {
  return {"CPCODE", [&code](const std::string& value) {
            return value == code ? Complaint() : text::kWrongEnterprise(value, code);
          }};
}

FieldTest mode_is(std::string_view mode, const Message& complaint) {
  return {"JS_MODE",
          [=](const std::string& value) { return trim(value) == mode ? Complaint() : complaint(); }};
}

FieldTest mode_is_not(std::string_view mode, const Message& complaint) {
  return {"JS_MODE",
          [=](const std::string& value) { return trim(value) != mode ? Complaint() : complaint(); }};
}

std::string kind_for_user(std::string_view note) {
  return note == text::kPreDeclarationNote() ? text::kPreDeclaration() : std::string(note);
}

FieldTest kind_is(const std::string& kind) {
  return {"NOTE", [&kind](const std::string& value) {
            const std::string found = kind_for_user(trim(value));
            return trim(value) == trim(kind) ? Complaint()
                                             : text::kWrongKind(found, kind_for_user(kind), found);
          }};
}

// Throws if the period is not a number.
std::string month_before(std::string_view period) {
  const int year = parse_integer<int>(slice(period, 0, 4)).value();
  const int month = parse_integer<int>(slice(period, 4, 2)).value();
  return month == 1 ? std::to_string(year - 1) + "12"
                    : std::to_string(year) + platform::zero_padded(month - 1, 2);
}

FieldTest period_precedes(const std::string& period) {
  const auto test = [&period](const std::string& value) {
    const std::string expected = month_before(period);
    return trim(value) == expected ? Complaint() : text::kWrongPeriod(value, expected);
  };
  return {.name = "SB_YM", .test = test, .required = false};
}

bool has_records(const DataFolder& folder, const std::string& file_name) {
  if (!platform::file_exists(folder.path + file_name)) return false;
  TDBF file(folder.path + file_name, folder.dialogs);
  file.Open();
  if (file.GetRecordCount() == 0) return false;
  file.First();  // Throws for a damaged file, whose header alone must not pass for data.
  return true;
}

}  // namespace

bool CheckCodeLibVersion(Dialogs& dialogs, const std::string& key_path) {
  constexpr int kOldestYear = 2014;
  const std::string version = setting(dialogs, key_path, "Cm_version");  // "CMCODE2014A_20140201"
  return parse_integer<int>(slice(version, 6, 4)).value_or(0) >= kOldestYear;
}

bool CheckClientVersion(Dialogs& dialogs, i32 enterprise_kind, const std::string& key_path) {
  if (enterprise_kind != kForeignTrade && enterprise_kind != kManufacturing) return false;
  return CheckClientVersionFile(dialogs, key_path,
                                enterprise_kind == kForeignTrade ? kVersion15 : kVersion13);
}

bool CheckClientVersionSC(Dialogs& dialogs, const std::string& key_path) {
  return CheckClientVersionFile(dialogs, key_path, kVersion13);
}

bool CheckClientVersionFile(Dialogs& dialogs, const std::string& key_path, VersionMode mode) {
  constexpr double kTolerance = 0.001;
  const double least = mode == kVersion13 ? 13 : 15;
  return version_number(setting(dialogs, key_path, "SB_VERSION")) - least > -kTolerance;
}

bool CheckCustomsDateSetting(Dialogs& dialogs, const std::string& key_path) {
  return setting(dialogs, key_path, "BGDTZ_DATE") == "20110901";
}

std::string CheckSysinFile(const DataFolder& folder, const std::string& code, const std::string& kind) {
  return check_key_file(folder, "sb_sysin.dbf",
                        {enterprise_is(code), mode_is("2", text::kWrongCalculationMode), kind_is(kind)},
                        text::kNoRecordAscii);
}

std::string CheckCpinfoFile(const DataFolder& folder, const std::string& code, const std::string& period) {
  return check_key_file(
      folder, "cpinfo.dbf",
      {enterprise_is(code), mode_is_not("2", text::kWrongCalculationMode), period_precedes(period)});
}

std::string CheckRecordCpinfo(const DataFolder& folder, const std::string& code) {
  return check_key_file(folder, "cpinfo.dbf", {enterprise_is(code), mode_is("1", text::kNotManufacturer)});
}

std::string CheckCpinfoCode(const DataFolder& folder, const std::string& code, const std::string& key_file) {
  return check_key_file(folder, key_file, {enterprise_is(code)});
}

std::string CheckCpinfoTaxMode(const DataFolder& folder, const std::string& code,
                               const std::string& key_file) {
  return check_key_file(folder, key_file, {enterprise_is(code), mode_is_not("2", text::kWrongTaxMode)});
}

bool CheckRecordFiles(std::string_view type, const DataFolder& folder, std::string* message) {
  const bool has_filings = has_records(folder, "jlba.dbf");
  const bool has_write_offs = has_records(folder, "jlsb.dbf");
  if (has_filings == has_write_offs) {
    *message = text::kBothOrNeitherRecordFile();
  } else if (type == "SCJLH" && !has_write_offs) {
    *message = text::kNoWriteOffData();
  } else if (type == "SCJLB" && !has_filings) {
    *message = text::kNoFilingData();
  } else {
    return true;
  }
  return false;
}

Period ReadDeclYearMonth(const DataFolder& folder, const std::string& file_name) {
  const std::string path = path_in(folder, file_name);
  try {
    const FirstRecord record = read_first_record(folder.dialogs, path);
    if (record.values.empty()) return {path + text::kNoRecordAscii(), false};
    if (record.names.empty()) return {path + text::kNoColumns(), false};
    const std::optional<std::string> period = record.find_exactly("SB_YM");
    return period ? Period{*period} : Period{text::kLacksPeriod(path), false};
  } catch (const std::exception&) {
    return {text::kFileHasNoRecord(path), false};
  }
}

std::string ReadBatchNo(const DataFolder& folder, const std::string& file_name) try {
  const std::string path = path_in(folder, file_name);
  const FirstRecord record = read_first_record(folder.dialogs, path);
  if (record.values.empty()) return kNoBatchNo;
  if (record.names.empty()) return path + text::kNoColumns();
  const std::optional<std::string> batch = record.find_exactly("SB_PC");
  if (!batch || !record.find_exactly("SB_YM")) return text::kLacksPeriodOrBatch(path);
  return trim(*batch).size() > 1 ? std::string(trim(*batch)) : text::kEmptyBatch(path);
} catch (const std::exception&) {
  return kNoBatchNo;
}

std::string ReadBatchField(const DataFolder& folder, const std::string& file_name) try {
  const FirstRecord record = read_first_record(folder.dialogs, path_in(folder, file_name));
  if (record.values.empty()) return kNoBatchNo;
  const auto batch =
      record.find([](std::string_view name) { return equal_ignoring_case(trim(name), "SB_PC"); });
  return std::string(trim(batch.value_or("")));
} catch (const std::exception& error) {
  report_failure(folder.dialogs, text::kBatchUnreadable(error.what()));
  return kNoBatchNo;
}

std::string MakeBatchNo(std::string_view month) { return std::string(month) + "01"; }

}  // namespace control
