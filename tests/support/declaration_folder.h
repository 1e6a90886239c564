// DBF files as the declaration software leaves them, and the package that each declaration must give.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace support {

// Names and UTF-8 values. Each field is exactly as wide as its value.
using DbfFields = std::vector<std::pair<std::string, std::string>>;

// A file of that many equal records, without an end-of-file mark.
std::string dbf_file(const DbfFields& fields, size_t records = 1);

// Rewrites each DBF file of the folder as pyshp writes it: the same fields and records, but every field's
// displacement left at 0, as several dBase III writers leave them.
void rewrite_with_pyshp(const TempFolder& temp, const std::string& folder);

inline constexpr char kEnterpriseCode[] = "3301960001";
inline constexpr char kDeclarationDate[] = "20260515";

// The sound fields of "sb_sysin.dbf" and "cpinfo.dbf". A change replaces the field of its name or, without a
// value, removes it.
DbfFields sysin_fields(const DbfFields& changes = {});
DbfFields cpinfo_fields(const DbfFields& changes = {});

struct DeclarationCase {
  std::string method;  // Of the control. For dovr, its SbType and QyType follow as digits.
  std::string type;
  std::string batch;
  std::string period;
  std::string files;  // In the package's order, each followed by a blank.

  bool is_dovr() const { return method.starts_with("dovr"); }
  int SbType() const { return method.at(4) - '0'; }
  int QyType() const { return method.at(5) - '0'; }
  bool is_pre_declaration() const { return is_dovr() && SbType() == 0; }
  // The cookie that its upload must carry, with "#" for each digit of today's date and of the time of day.
  std::string cookie(const std::string& crc) const;
};

// The four kinds of dovr and the 19 typed methods.
std::span<const DeclarationCase> declaration_cases();

// The files of that declaration alone, as names with the case of its list and their contents, sound for it.
std::vector<std::pair<std::string, std::string>> declaration_files(const DeclarationCase& declaration);

// The files of all declarations at once, named in capitals, and sound for a declaration of that type.
void write_declarations(const TempFolder& temp, const std::string& folder, const std::string& type);

// Declarations of that type in the folders "ours" and "theirs", each file of which differs from the other's.
void write_ours_and_theirs(const TempFolder& temp, const std::string& type);

// The entries of the packages whose bytes, as unzip reads them, are not those of the folder's file of that
// name, each after the number of its package. Throws if unzip finds a package damaged.
std::string strangers_in(const TempFolder& temp, const std::vector<std::string>& zips,
                         const std::string& folder);

// The Cookie line of an HTTP request, with those same digits masked.
std::string masked_cookie(const std::string& request);

}  // namespace support
