// What the control checks in, and reads from, a declaration's DBF files. Each looks at one first record.
#pragma once

#include <string>

#include "platform/dialogs.h"
#include "platform/types.h"

namespace control {

// QyType
inline constexpr i32 kForeignTrade = 1;
inline constexpr i32 kManufacturing = 2;

// The least version of the declaration software that a form needs.
enum VersionMode { kVersion13 = 1, kVersion15 = 2 };

// ---- The software that wrote the key file. A missing file fails a check; an unreadable one throws.

// Cm_version names 2014 or later.
bool CheckCodeLibVersion(platform::Dialogs& dialogs, const std::string& key_path);

// SB_VERSION reaches 15 for foreign trade, 13 for manufacturing.
bool CheckClientVersion(platform::Dialogs& dialogs, i32 enterprise_kind, const std::string& key_path);
bool CheckClientVersionSC(platform::Dialogs& dialogs, const std::string& key_path);
bool CheckClientVersionFile(platform::Dialogs& dialogs, const std::string& key_path, VersionMode mode);

// BGDTZ_DATE is the date that the service is set to.
bool CheckCustomsDateSetting(platform::Dialogs& dialogs, const std::string& key_path);

// ---- The key file's content. The result is kPassed or the message for the user; when several tests fail, it
// is that of the last field in the file. None of those throws.

inline constexpr std::string_view kPassed = "00";

// A declaration's folder, which ends in a backslash, and the way to tell the user of a damaged file in it.
struct DataFolder {
  std::string path;
  platform::Dialogs& dialogs;
};

// Each tests CPCODE against the enterprise code, and JS_MODE unless it says otherwise.
// "sb_sysin.dbf". NOTE must be the kind of declaration.
std::string CheckSysinFile(const DataFolder& folder, const std::string& code, const std::string& kind);
// "cpinfo.dbf". SB_YM, if there is one, must be the month before `period` (yyyymm).
std::string CheckCpinfoFile(const DataFolder& folder, const std::string& code, const std::string& period);
// "cpinfo.dbf" of a record declaration.
std::string CheckRecordCpinfo(const DataFolder& folder, const std::string& code);
// The code alone.
std::string CheckCpinfoCode(const DataFolder& folder, const std::string& code, const std::string& key_file);
std::string CheckCpinfoTaxMode(const DataFolder& folder, const std::string& code,
                               const std::string& key_file);

// Of "jlba.dbf" and "jlsb.dbf", exactly the one that the type (SCJLB or SCJLH) is about has records. Throws
// if one cannot be opened, or claims records and is damaged.
bool CheckRecordFiles(std::string_view type, const DataFolder& folder, std::string* message);

// ---- The period and the batch. None of these throws.

// The batch of a file without a readable record.
inline constexpr char kNoBatchNo[] = "99";

struct Period {
  std::string text;  // yyyymm as the file has it, or else the message that says why not.
  bool known = true;
};

// SB_YM.
Period ReadDeclYearMonth(const DataFolder& folder, const std::string& file_name);

// SB_PC, trimmed; kNoBatchNo; or a message, which is longer than any batch may be.
std::string ReadBatchNo(const DataFolder& folder, const std::string& file_name);

// SB_PC in any letter case, trimmed; empty without the field; or kNoBatchNo, after telling the user of an
// error.
std::string ReadBatchField(const DataFolder& folder, const std::string& file_name);

std::string MakeBatchNo(std::string_view month);

}  // namespace control
