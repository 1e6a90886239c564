#include "control/dbf.h"

#include <algorithm>

#include "control/messages.h"
#include "platform/files.h"
#include "platform/text.h"

namespace control {
namespace {

using platform::File;
using platform::FileError;

// The header, and after it a descriptor for each field, are blocks of this size.
constexpr i32 kBlockSize = 32;

namespace header_at {
constexpr size_t kRecordCount = 4, kHeaderLength = 8, kRecordLength = 10;
}
namespace descriptor_at {
constexpr size_t kType = 11, kDisplacement = 12, kLength = 16;
}

constexpr size_t kLongestName = 10;
// dBase writes it after the last record, so that an empty table is its header and this byte.
constexpr char kEndOfRecords = 0x1A;
constexpr i32 kFirstFieldByte = 1;  // After the deletion flag.
constexpr size_t kLongestRecord = 51204;
constexpr size_t kLongestRecordText = 51201;

// No header reaches further than its 16-bit length says, so this covers the first record of any file.
constexpr size_t kBytesOfInterest = UINT16_MAX + kLongestRecord;

template <typename Integer>
Integer little_endian(std::string_view block, size_t offset) {
  u32 value = 0;
  for (size_t i = sizeof(Integer); i-- > 0;) value = value << 8 | static_cast<u8>(block[offset + i]);
  return static_cast<Integer>(value);
}

}  // namespace

void TDBF::Open() { Open(File(FileName, File::kReadAndWrite).read(kBytesOfInterest)); }

void TDBF::Open(std::string bytes) {
  bytes_ = std::move(bytes);
  try {
    const std::string_view block = bytes_at(0, kBlockSize);
    header_ = {little_endian<u32>(block, header_at::kRecordCount),
               little_endian<u16>(block, header_at::kHeaderLength),
               little_endian<u16>(block, header_at::kRecordLength)};
    if (header_.record_length > kLongestRecord)
      throw FileError("The records of \"" + FileName + "\" are too long");
    ReadFieldCount();
    ReadFieldDescriptors();
  } catch (const FileError&) {
    dialogs_.show(text::kNotDbf(FileName));
    Close();
  }
}

// The header's length counts its own block and the byte that ends the descriptors.
void TDBF::ReadFieldCount() { FieldCount = (header_.header_length - 1) / kBlockSize - 1; }

void TDBF::ReadFieldDescriptors() {
  Fields.clear();
  for (i32 field = 1; field <= FieldCount; ++field) {
    const std::string_view block = bytes_at(static_cast<size_t>(field) * kBlockSize, kBlockSize);
    FieldNames.emplace_back(platform::up_to_nul(block.substr(0, kLongestName)));
    Fields.push_back({little_endian<u8>(block, descriptor_at::kLength),
                      little_endian<i16>(block, descriptor_at::kDisplacement), block[descriptor_at::kType]});
  }
  lay_out_unplaced_fields();
  First();
}

// Several dBase III writers leave every displacement at 0. No field can start on the deletion flag, so such a
// table is laid out the way those writers mean it: each field right after the one before, from byte 1. A
// table with any other displacement is read as it states them.
void TDBF::lay_out_unplaced_fields() {
  if (!std::ranges::all_of(Fields, [](const Field& field) { return field.displacement == 0; })) return;
  i32 next = kFirstFieldByte;
  for (Field& field : Fields) {
    field.displacement = next;
    next += field.length;
  }
}

void TDBF::First() {
  open_bytes();
  record_offset_ = header_.header_length;
}

std::vector<std::string> TDBF::ReadRecord() const {
  // Where the marker stands, the records end, whatever number the header gives.
  const std::string& bytes = open_bytes();
  if (record_offset_ >= bytes.size() || bytes[record_offset_] == kEndOfRecords) return {};
  const std::string_view record =
      platform::up_to_nul(bytes_at(record_offset_, header_.record_length)).substr(0, kLongestRecordText);
  std::vector<std::string> values;
  values.reserve(Fields.size());
  for (const Field& field : Fields) {
    const size_t start = field.displacement < 0 ? record.size() : static_cast<size_t>(field.displacement);
    values.emplace_back(platform::slice(record, start, field.length));
  }
  return values;
}

const std::string& TDBF::open_bytes() const {
  if (!bytes_) throw FileError("The file \"" + FileName + "\" is not open");
  return *bytes_;
}

std::string_view TDBF::bytes_at(size_t offset, size_t count) const {
  const std::string_view bytes = platform::slice(open_bytes(), offset, count);
  if (bytes.size() < count) throw FileError("The file \"" + FileName + "\" ends too early");
  return bytes;
}

}  // namespace control
