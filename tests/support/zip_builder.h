// Zip archives written byte by byte, for the names and the damage that no zip program would make.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace support {

struct ZipEntry {
  std::string name;
  std::string content = "content";
  enum Trait { kPlain, kFlaggedUtf8, kWrongChecksum, kUnknownMethod } trait = kPlain;
};

std::string zip_archive(const std::vector<ZipEntry>& entries);

// An archive as Python's zipfile writes it, for feedback larger than a process may hold: `entry`, that many
// MiB of zeros deflated at level 1 (with Zip64 sizes), then GOOD.DBF, five bytes "good!". Its bytes.
std::string archive_of_zeros(const TempFolder& folder, const std::string& entry, int mebibytes);

}  // namespace support
