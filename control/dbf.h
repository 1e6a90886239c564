// A reader for as much of a dBase file as the checks need: the field names and the first record, as raw text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/types.h"

namespace control {

// The constructor and the destructor are the class's Create and Destroy.
class TDBF {
 public:
  struct Field {
    u8 length;
    // From the record's first byte, the deletion flag. Taken as the file states it, a 16-bit signed word,
    // unless the file states none (see lay_out_unplaced_fields); wider, for fields laid out past 32,767.
    i32 displacement;
    char type;
  };

  // Does not touch the file.
  TDBF(std::string file_name, platform::Dialogs& dialogs)
      : FileName(std::move(file_name)), dialogs_(dialogs) {}

  // Throws platform::FileError unless the file can be opened for reading and writing. A damaged file is told
  // to the user and left closed, so that First and ReadRecord throw.
  void Open();
  // The same for a file whose bytes are at hand.
  void Open(std::string bytes);
  void Close() { bytes_.reset(); }

  // Makes the first record the current one. Nothing moves beyond it.
  void First();

  // One text for each field, padding included; none if the file ends, or has its end-of-records marker, where
  // the record would begin. A NUL ends the record early, and a field that lies outside it is empty. Throws if
  // the file ends inside the record.
  std::vector<std::string> ReadRecord() const;

  // As the header states it.
  u32 GetRecordCount() const { return header_.record_count; }

  const std::string FileName;
  i32 FieldCount = 0;
  std::vector<Field> Fields;
  std::vector<std::string> FieldNames;

 private:
  struct Header {
    u32 record_count;
    u16 header_length;
    u16 record_length;
  };

  void ReadFieldCount();
  void ReadFieldDescriptors();
  void lay_out_unplaced_fields();
  const std::string& open_bytes() const;
  std::string_view bytes_at(size_t offset, size_t count) const;

  platform::Dialogs& dialogs_;
  std::optional<std::string> bytes_;  // The beginning of the file, while it is open.
  Header header_{};
  size_t record_offset_ = 0;
};

}  // namespace control
