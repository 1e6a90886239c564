// Files and folders, named by GBK paths in their Windows form. A path that holds a NUL names nothing.
//
// The POSIX side takes either separator and finds an existing name whatever its letter case, so that the code
// above behaves alike on both systems.
#pragma once

#include <cstdio>
#include <ctime>
#include <optional>
#include <span>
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
// Both must be on the same volume. On Windows a read-only `to` is not replaced.
[[nodiscard]] bool replace_file(const std::string& from, const std::string& to);

// Keeps a file under a second name beside it, which must be new, so that the file can be put back once its
// own name has gone to another. On POSIX by a link where the volume has links, so that the file keeps its
// name meanwhile, and else by moving it; on Windows by moving it, unless it is read-only or another program
// holds it, as then it could not be replaced either. Whether it moved, or nothing when it could not be kept.
enum class SetAside { kLinked, kMoved };
std::optional<SetAside> set_aside(const std::string& file, const std::string& aside);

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

// A name as the file system compares the names in a folder: each letter that has a capital becomes it, by the
// system's own table of capitals and not only from A to Z, so that two names of one file in one folder give
// the same text. A key to compare and sort by, in UTF-8; no name to open.
std::string folded_name(std::string_view name);

// Whether the two names lead to one file as the system finds files: to one folder, however each names it (in
// another case, relative, by a link to a folder, by a short name or in the "\\?\" form), and in it to one
// name by the file system's rule of capitals; on Windows also by the short name of a file that exists. Two
// names that a link to a file or a second link of one file join are two names, as writing one leaves the
// other. No name leads to a file whose folder cannot be found, and an empty name leads nowhere.
bool names_one_file(const std::string& a, const std::string& b);

// A new name in the folder of `target`, of 18 characters whatever the length of the target's own, that no
// other writer in this process or another one picks.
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

  // Puts closed files in their targets' places in their order, all or none: the old file of each name is kept
  // beside it until every new one has taken its place, and put back if one cannot. A file whose target leads
  // to one that an earlier of them has just become takes no place either, as it would replace that one. The
  // position of the first that cannot, and then every target is as it was; nothing when all are in place.
  // Either way the staged files and the old ones are gone.
  [[nodiscard]] static std::optional<size_t> put_all_in_place(std::span<StagedFile* const> files);

 private:
  void discard();

  std::string target_, staged_;
  std::optional<File> file_;
  bool settled_ = false;  // put in place, or removed
};

}  // namespace platform
