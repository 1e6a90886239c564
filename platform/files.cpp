#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <system_error>
#include <tuple>
#include <vector>

#include "platform/entropy.h"
#include "platform/paths.h"
#include "platform/system_info.h"

namespace platform {
namespace {

// A guess: the file may be changing, or be no file of a size at all.
size_t bytes_left(std::FILE* stream) {
  const long position = std::ftell(stream);
  if (position < 0 || std::fseek(stream, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(stream);
  std::fseek(stream, position, SEEK_SET);
  return end > position && end < INT_MAX ? static_cast<size_t>(end - position) : 0;
}

}  // namespace

File::File(std::string path, Mode mode) : path_(std::move(path)), stream_(open_stream(path_, mode)) {
  if (!stream_) fail(mode >= kReplace ? "create" : "open");
}

std::string File::read(size_t most) {
  std::string bytes;
  // Growing by doubling would need thrice the size of a large file, which a 32-bit process may not have.
  bytes.reserve(std::min(most, bytes_left(stream_.get())));
  char piece[16384];
  while (bytes.size() < most && !std::feof(stream_.get())) {
    const size_t count = std::fread(piece, 1, std::min(sizeof piece, most - bytes.size()), stream_.get());
    if (std::ferror(stream_.get())) fail("read");
    bytes.append(piece, count);
  }
  return bytes;
}

void File::write(std::string_view bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream_.get()) != bytes.size())
    fail("write");
}

void File::seek_to_end() {
  if (std::fseek(stream_.get(), 0, SEEK_END) != 0) fail("seek in");
}

void File::close() {
  // Not every C library's fclose reports a failure of the flush that it does itself.
  if (std::fflush(stream_.get()) != 0 || std::fclose(stream_.release()) != 0) fail("write");
}

bool write_file(const std::string& path, std::string_view bytes) {
  return write_whole_file(path, bytes) == Written::kWhole;
}

Written write_whole_file(const std::string& path, std::string_view bytes) {
  std::optional<File> file;
  try {
    file.emplace(path, File::kReplace);
  } catch (const FileError&) {
    return Written::kNotOpened;
  }
  try {
    file->write(bytes);
    file->close();
  } catch (const FileError&) {
    return Written::kCutShort;
  }
  return Written::kWhole;
}

void File::fail(const char* action) const {
  // Taken first, as much of what follows a failure sets the thread's last error anew.
  std::string system_reason = last_error_text();
  const std::string reason = std::generic_category().message(errno);
  throw FileError(std::string("Cannot ") + action + " file \"" + path_ + "\": " + reason,
                  std::move(system_reason));
}

std::string name_beside(std::string_view target) {
  // Random, or where the system gives nothing, this thread's number, which no running thread shares, and a
  // count of this process's names.
  static std::atomic<u32> named{0};
  u64 unique = 0;
  if (!platform_fill_random(reinterpret_cast<unsigned char*>(&unique), sizeof unique))
    unique = u64{static_cast<u32>(current_thread_id())} << 32 | named++;
  // A name of its own, not the target's with more after it: a target whose name is as long as the disk takes
  // must still have room beside it.
  char name[24];
  std::snprintf(name, sizeof name, ".~%016llx", static_cast<unsigned long long>(unique));
  return std::string(folder_of(target)) + name;
}

StagedFile::StagedFile(std::string target, File::Mode mode)
    : target_(std::move(target)), staged_(name_beside(target_)) {
  try {
    file_.emplace(staged_, mode);
  } catch (const FileError&) {
    // A file for its owner may have been created before its mode could be narrowed.
    remove_file(staged_);
    throw;
  }
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::write(std::string_view bytes) { file_.value().write(bytes); }

void StagedFile::close() {
  file_.value().close();
  file_.reset();
}

bool StagedFile::put_in_place() {
  // A file still open may not be whole.
  if (file_ || settled_ || !replace_file(staged_, target_)) {
    discard();
    return false;
  }
  settled_ = true;
  return true;
}

std::optional<size_t> StagedFile::put_all_in_place(std::span<StagedFile* const> files) {
  struct Placed {
    const std::string* target;
    std::optional<std::string> old;  // Where the old file of the name is kept, if there was one.
  };
  std::vector<Placed> placed;
  const auto place = [&](StagedFile& file) {
    if (file.file_ || file.settled_) return false;
    // Once an earlier file is in place, a short name that it got may be this one's target.
    const auto is_earlier = [&](const Placed& earlier) {
      return names_one_file(file.target_, *earlier.target);
    };
    if (std::ranges::any_of(placed, is_earlier)) return false;
    std::optional<std::string> old;
    std::optional<SetAside> kept;
    if (file_exists(file.target_)) {
      old = name_beside(file.target_);
      kept = set_aside(file.target_, *old);
      if (!kept) return false;
    }
    if (!replace_file(file.staged_, file.target_)) {
      // The target still has its old file, unless that was moved away.
      if (kept == SetAside::kMoved) {
        std::ignore = replace_file(*old, file.target_);
      } else if (old) {
        remove_file(*old);
      }
      return false;
    }
    file.settled_ = true;
    placed.push_back({&file.target_, std::move(old)});
    return true;
  };
  const auto failed = std::ranges::find_if_not(files, [&](StagedFile* file) { return place(*file); });
  const bool all = failed == files.end();
  // The last first, so that the old files come back in the order they went.
  for (auto each = placed.rbegin(); each != placed.rend(); ++each) {
    if (all) {
      if (each->old) remove_file(*each->old);
    } else if (each->old) {
      std::ignore = replace_file(*each->old, *each->target);
    } else {
      remove_file(*each->target);
    }
  }
  for (StagedFile* const file : files) file->discard();
  return all ? std::nullopt : std::optional(static_cast<size_t>(failed - files.begin()));
}

void StagedFile::discard() {
  // Closed first: Windows deletes no file that is open.
  file_.reset();
  if (!settled_) remove_file(staged_);
  settled_ = true;
}

}  // namespace platform
