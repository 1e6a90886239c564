#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The folder's entry of that name in whatever letter case it has, or else the name as it is given.
fs::path entry_in(const fs::path& folder, std::string_view name) {
  std::error_code error;
  fs::path exact = folder / utf8_from_gbk(name);
  if (fs::exists(fs::symlink_status(exact, error))) return exact;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (equal_ignoring_case(gbk_from_utf8(entry.path().filename().native()), name)) return entry.path();
  }
  return exact;
}

fs::path native(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return {};
  fs::path result = find_any(path, kSeparators) == 0 ? "/" : ".";
  while (!path.empty()) {
    const std::string_view name = path.substr(0, find_any(path, kSeparators));
    if (!name.empty()) result = entry_in(result, name);
    path = slice(path, name.size() + 1, path.size());
  }
  return result;
}

// The mode of a file that is created is narrowed at once, and that of one that existed is set anew.
std::FILE* open_for_owner(const std::string& path) {
  constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
  const int descriptor = open(native(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kOwnerOnly);
  if (descriptor < 0) return nullptr;
  std::FILE* stream = fchmod(descriptor, kOwnerOnly) == 0 ? fdopen(descriptor, "w") : nullptr;
  if (!stream) {
    const int error = errno;
    close(descriptor);
    errno = error;
  }
  return stream;
}

// The path from the root, with the entries that exist in their own letter case; empty for a path that names
// nothing.
fs::path full_path(std::string_view path) {
  const fs::path found = native(path);
  std::error_code error;
  const fs::path full = found.empty() ? fs::path{} : fs::absolute(found, error);
  return error ? fs::path{} : full.lexically_normal();
}

}  // namespace

std::FILE* open_stream(const std::string& path, File::Mode mode) {
  if (mode == File::kReplaceForOwner) return open_for_owner(path);
  constexpr const char* kModes[] = {"re", "r+e", "we"};
  return std::fopen(native(path).c_str(), kModes[mode]);
}

bool file_exists(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(native(path), error);
}

bool is_folder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(native(path), error);
}

i64 modification_time(const std::string& path) {
  struct stat status {};
  return stat(native(path).c_str(), &status) == 0 ? status.st_mtime : std::time(nullptr);
}

bool copy_file(const std::string& from, const std::string& to) {
  return copy_whole_file(from, to) == Written::kWhole;
}

Written copy_whole_file(const std::string& from, const std::string& to) {
  const fs::path source = native(from), copy = native(to);
  std::error_code error;
  if (!fs::copy_file(source, copy, fs::copy_options::overwrite_existing, error)) {
    // The copy does not say where it failed, but these come from writing alone.
    const int reason = error.value();
    return reason == ENOSPC || reason == EFBIG || reason == EDQUOT ? Written::kCutShort : Written::kNotOpened;
  }
  fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add, error);
  fs::last_write_time(copy, fs::last_write_time(source, error), error);
  return Written::kWhole;
}

bool set_modification_time(const std::string& path, i64 time) {
  const timespec times[] = {{0, UTIME_OMIT}, {static_cast<std::time_t>(time), 0}};
  return utimensat(AT_FDCWD, native(path).c_str(), times, 0) == 0;
}

bool create_folders(const std::string& path) {
  const fs::path folder = native(path);
  std::error_code error;
  fs::create_directories(folder, error);
  return fs::is_directory(folder, error);
}

std::optional<u64> file_size(const std::string& path) {
  struct stat status {};
  if (stat(native(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<u64>(status.st_size);
}

bool replace_file(const std::string& from, const std::string& to) {
  const fs::path source = native(from);
  // A new name is made in the source's folder; an existing one is found whatever its letter case.
  return std::rename(source.c_str(), native(to).c_str()) == 0;
}

bool remove_file(const std::string& path) { return unlink(native(path).c_str()) == 0; }

bool remove_empty_folder(const std::string& path) { return rmdir(native(path).c_str()) == 0; }

bool names_one_file(const std::string& a, const std::string& b) {
  const fs::path first = full_path(a), second = full_path(b);
  // The letter case of a name that does not exist yet counts no more than that of one that does, which is
  // found whatever its case.
  return !first.empty() && !second.empty() &&
         equal_ignoring_case(gbk_from_utf8(first.native()), gbk_from_utf8(second.native()));
}

std::vector<FolderEntry> list_folder(const std::string& path) {
  std::vector<FolderEntry> entries;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(native(path), error)) {
    entries.push_back(
        {gbk_from_utf8(entry.path().filename().native()), fs::is_directory(entry.symlink_status(error))});
  }
  return entries;
}

}  // namespace platform
