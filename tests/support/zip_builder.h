// Zip archives written byte by byte, for the names and the damage that no zip program would make.
#pragma once

#include <string>
#include <vector>

namespace support {

struct ZipEntry {
  std::string name;
  std::string content = "content";
  enum Trait { kPlain, kFlaggedUtf8, kWrongChecksum, kUnknownMethod } trait = kPlain;
};

std::string zip_archive(const std::vector<ZipEntry>& entries);

}  // namespace support
