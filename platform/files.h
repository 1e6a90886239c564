// Files and folders, named by GBK paths in their Windows form. A path that holds a NUL names nothing.
//
// The POSIX side takes either separator and finds an existing name whatever its letter case, so that the code
// above behaves alike on both systems.
#pragma once

#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/types.h"

namespace platform {

// Its text names the file and the reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  FileError(const std::string& what, std::string system_reason)
      : std::runtime_error(what), system_reason_(std::move(system_reason)) {}

  // The system's own text for the failure, in the user's language, if it gave one: the thread's last error
  // does not outlive the exception's way up.
  const std::string& system_reason() const { return system_reason_; }

 private:
  std::string system_reason_;
};

// An open file. Every failure is a FileError.
class File {
 public:
  // kReplaceForOwner is kReplace for a file of secrets: only its owner may read or write it afterwards, also
  // when it existed before.
  enum Mode { kRead, kReadAndWrite, kReplace, kReplaceForOwner };

  File(std::string path, Mode mode);

  // The next `most` bytes, or fewer at the end of the file.
  std::string read(size_t most = std::string::npos);

  // What is written is safe only once `close` has returned.
  void write(std::string_view bytes);
  // For appending.
  void seek_to_end();
  void close();

 private:
  [[noreturn]] void fail(const char* action) const;

  std::string path_;
  Handle<std::FILE, std::fclose> stream_;
};

// Null, with errno set, if the file cannot be opened. For File.
std::FILE* open_stream(const std::string& path, File::Mode mode);

// False for a folder.
bool file_exists(const std::string& path);
// True for a folder only.
bool is_folder(const std::string& path);

// When the file was last written, in seconds since 1970, or the present time if that cannot be told. In 64
// bits: the 32-bit Windows build has a time_t of 32, which ends in 2038.
i64 modification_time(const std::string& path);

// Creates or replaces the file with these bytes. False if that fails on the way.
[[nodiscard]] bool write_file(const std::string& path, std::string_view bytes);

// How a write ended. A file that could not be opened may open a moment later, once whoever holds it or is
// deleting it lets go; a write that came up short, on a full disk or past a limit of file size, comes up
// short again.
enum class Written { kWhole, kNotOpened, kCutShort };

// write_file and copy_file, telling how they ended.
Written write_whole_file(const std::string& path, std::string_view bytes);
Written copy_whole_file(const std::string& from, const std::string& to);

// Sets when the file was last written. False if that fails.
bool set_modification_time(const std::string& path, i64 time);

// Replaces `to`. The copy keeps the time of `from`, but is never read-only.
[[nodiscard]] bool copy_file(const std::string& from, const std::string& to);

// The length of a file's content, if it is a file whose length can be had.
std::optional<u64> file_size(const std::string& path);

// Puts `from` in the place of `to` in one step, so that `to` is always either the old file or the new one.
// Both must be on the same volume.
[[nodiscard]] bool replace_file(const std::string& from, const std::string& to);

// These tell whether they succeeded. create_folders makes the missing parents too.
bool create_folders(const std::string& path);
bool remove_file(const std::string& path);
bool remove_empty_folder(const std::string& path);

struct FolderEntry {
  std::string name;
  // A folder and nothing else: not a link to one, nor hidden, read-only or otherwise marked.
  bool is_plain_folder;
};

// Everything in a folder but "." and "..". A missing folder is empty.
std::vector<FolderEntry> list_folder(const std::string& path);

}  // namespace platform
