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
#include <string_view>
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

// Whether the two names are one file's as the system finds names: the same full path, whatever the letter
// case, the separators or a relative form; on Windows also after the long names of a short name's folders or
// file that exist. Two names that lead to one file by a link are two names. An empty name is no file's.
bool names_one_file(const std::string& a, const std::string& b);

// A name beside `target`, in its folder, that no other writer in this process or another one picks: the
// target's name with a suffix of its own.
std::string name_beside(std::string_view target);

// A file that is to take the place of `target`: written under a name beside it, and put in place only once it
// is whole, so that `target` is always either the old file or the whole new one. Several can be written and
// closed before any is put in place. The staged file goes on every way out that did not put it in place.
class StagedFile {
 public:
  // Creates the staged file. A FileError when it cannot be created, and then nothing was.
  explicit StagedFile(std::string target, File::Mode mode = File::kReplace);
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  // A FileError when it comes up short.
  void write(std::string_view bytes);
  // Ends the writing. A FileError when what was written is not safe.
  void close();
  // Puts the closed file in the target's place. False when that fails; the staged file is gone then too.
  [[nodiscard]] bool put_in_place();

 private:
  void discard();

  std::string target_, staged_;
  std::optional<File> file_;
  bool settled_ = false;  // put in place, or removed
};

}  // namespace platform
