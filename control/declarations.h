// The kinds of declaration as data: which files each takes, and how it is checked and named. A new form is a
// row in declarations.cpp. The file names' letter case is the one that the service expects in the package.
#pragma once

#include <span>

#include "control/checks.h"
#include "control/messages.h"

namespace control {

using Names = std::span<const char* const>;

// SbType
inline constexpr i32 kPreDeclaration = 0;
inline constexpr i32 kFormalDeclaration = 1;

struct DeclarationKind {
  const char* type_suffix;
  Message note;
  const char* business_code;
  Message file_missing;
  Message success;
};

struct EnterpriseKind {
  const char* type_prefix;
  const char* key_file;
  // Both by SbType.
  Names files[2];
  const char* batch_file[2];  // Foreign trade only.
};

// One form, or several that differ only in their name. All are filed as formal declarations.
struct TypedForm {
  std::string_view types[4];
  Names files;  // The first is the key file.
  std::string (*check)(const DataFolder& folder, const std::string& code, const std::string& key_file);
  enum { kPeriodFromDate, kPeriodFromKeyFile } period;
  // What follows the month in the batch: the SB_PC of the first of these files that has one, or the fixed
  // text.
  Names batch_files;
  const char* fixed_batch;
  VersionMode version;
};

// Null for an unknown one.
const DeclarationKind* find_declaration_kind(i32 SbType);
const EnterpriseKind* find_enterprise_kind(i32 QyType);
const TypedForm* find_typed_form(std::string_view type);

// Of SCJLB and SCJLH. The first is the key file.
Names record_declaration_files();

}  // namespace control
