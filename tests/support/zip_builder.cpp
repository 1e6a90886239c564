/*
 * Builds zip archives in memory: a local header and content for each entry, then the directory,
 * then the end record. One helper writes the fields that both records of an entry share, so a
 * trait shows alike in both. Archives of many zeros are left to Python on the host, which streams
 * them into the test's folder.
 */
#include "tests/support/zip_builder.h"

#include "platform/types.h"
#include "tests/support/host.h"
#include "tests/support/little_endian.h"

namespace support {
namespace {

// Zip's CRC-32, bit by bit from the lowest: all ones at the start, complemented at the end.
u32 crc32(std::string_view text) {
  u32 crc = 0xFFFFFFFF;
  for (const u8 byte : bytes_of(text)) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? 0xEDB88320 : 0);
  }
  return ~crc;
}

// What an entry's local header and its directory record have in common. The content is stored, not deflated.
std::string description(const ZipEntry& entry) {
  const std::string size = little_endian(entry.content.size(), 4);
  return little_endian(20, 2) +                                                 // version needed
         little_endian(entry.trait == ZipEntry::kFlaggedUtf8 ? 0x800 : 0, 2) +  // flags
         little_endian(entry.trait == ZipEntry::kUnknownMethod ? 77 : 0, 2) +   // method
         little_endian(0x5C210000, 4) +                                         // 2026-01-01
         little_endian(crc32(entry.content) + (entry.trait == ZipEntry::kWrongChecksum), 4) + size + size +
         little_endian(entry.name.size(), 2) + little_endian(0, 2);
}

}  // namespace

std::string zip_archive(const std::vector<ZipEntry>& entries) {
  std::string body, directory;
  for (const ZipEntry& entry : entries) {
    // `body` has not yet taken this entry, so its size is the offset of the entry's local header:
    // 0 for the first.
    directory += "PK\1\2" + little_endian(20, 2) + description(entry) + std::string(10, '\0') +
                 little_endian(body.size(), 4) + entry.name;
    body += "PK\3\4" + description(entry) + entry.name + entry.content;
  }
  // The count stands twice, for this disk and for the whole archive.
  const std::string count = little_endian(entries.size(), 2);
  return body + directory + "PK\5\6" + little_endian(0, 4) + count + count +
         little_endian(directory.size(), 4) + little_endian(body.size(), 4) + little_endian(0, 2);
}

std::string archive_of_zeros(const TempFolder& folder, const std::string& entry, int mebibytes) {
  folder.write("zeros.py", R"(import sys, zipfile
with zipfile.ZipFile("zeros.zip", "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    with z.open(sys.argv[1], "w", force_zip64=True) as entry:
        for _ in range(int(sys.argv[2])):
            entry.write(bytes(1 << 20))
    z.writestr("GOOD.DBF", b"good!")
)");
  run_on_host(folder, "python3 zeros.py " + entry + " " + std::to_string(mebibytes));
  return folder.read("zeros.zip");
}

}  // namespace support
