#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/posix/capitals_table.h"
#include "platform/text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

char16_t capital_of(char16_t letter) {
  const CapitalRun* const end = kCapitalRuns + kCapitalRunCount;
  const CapitalRun* const run = std::lower_bound(
      kCapitalRuns, end, letter, [](const CapitalRun& each, char16_t c) { return each.last < c; });
  if (run == end || letter < run->first || (letter - run->first) % run->step != 0) return letter;
  return static_cast<char16_t>(letter + run->distance);
}

// The code point that a UTF-8 text begins with, if it lies in the Basic Multilingual Plane, and its length;
// a byte that begins no such character stands for itself.
std::pair<std::optional<char16_t>, size_t> first_letter(std::string_view text) {
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
  const auto follows = [&](size_t at) { return at < text.size() && (byte(at) & 0xC0) == 0x80; };
  if (byte(0) < 0x80) return {byte(0), 1};
  if ((byte(0) & 0xE0) == 0xC0 && byte(0) >= 0xC2 && follows(1))
    return {static_cast<char16_t>((byte(0) & 0x1F) << 6 | (byte(1) & 0x3F)), 2};
  if ((byte(0) & 0xF0) == 0xE0 && follows(1) && follows(2)) {
    const auto letter =
        static_cast<char16_t>((byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F));
    if (letter >= 0x800 && (letter < 0xD800 || letter > 0xDFFF)) return {letter, 3};
  }
  return {std::nullopt, 1};
}

void append_utf8(std::string& text, char16_t letter) {
  if (letter < 0x80) {
    text += static_cast<char>(letter);
  } else if (letter < 0x800) {
    text += static_cast<char>(0xC0 | letter >> 6);
    text += static_cast<char>(0x80 | (letter & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | letter >> 12);
    text += static_cast<char>(0x80 | (letter >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (letter & 0x3F));
  }
}

// A UTF-8 name with its capitals in place of its letters, as Windows compares names; what is no letter of the
// plane, or no UTF-8 at all, stays as it is.
std::string folded_utf8(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  while (!name.empty()) {
    const auto [letter, size] = first_letter(name);
    if (letter) {
      append_utf8(folded, capital_of(*letter));
    } else {
      folded.append(name.substr(0, size));
    }
    name.remove_prefix(size);
  }
  return folded;
}

// The folder's entry of that name in whatever letter case it has, or else the name as it is given.
fs::path entry_in(const fs::path& folder, std::string_view name) {
  std::error_code error;
  fs::path exact = folder / utf8_from_gbk(name);
  if (fs::exists(fs::symlink_status(exact, error))) return exact;
  const std::string wanted = folded_utf8(exact.filename().native());
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (folded_utf8(entry.path().filename().native()) == wanted) return entry.path();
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

// What a name leads to: its folder, known by its device and number, and its name there, folded.
struct Place {
  dev_t device;
  ino_t folder;
  std::string name;
  bool operator==(const Place&) const = default;
};

std::optional<Place> place_of(std::string_view path) {
  if (without_trailing_separators(path).size() != path.size()) return std::nullopt;  // A folder's name.
  // "." and ".." count as Windows counts them, by the text of the path.
  const fs::path found = native(path);
  std::error_code error;
  const fs::path full = found.empty() ? fs::path{} : fs::absolute(found, error).lexically_normal();
  const std::string name = full.filename().native();
  if (error || name.empty() || name == "." || name == "..") return std::nullopt;
  struct stat folder {};
  if (stat(full.parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return std::nullopt;
  return Place{folder.st_dev, folder.st_ino, folded_utf8(name)};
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

std::string folded_name(std::string_view name) { return folded_utf8(utf8_from_gbk(name)); }

bool names_one_file(const std::string& a, const std::string& b) {
  const std::optional<Place> first = place_of(a);
  return first && first == place_of(b);
}

std::optional<SetAside> set_aside(const std::string& file, const std::string& aside) {
  const fs::path from = native(file), to = native(aside);
  if (link(from.c_str(), to.c_str()) == 0) return SetAside::kLinked;
  // A volume without links; a name that is taken is never replaced.
  std::error_code error;
  if (errno == EEXIST || fs::exists(fs::symlink_status(to, error))) return std::nullopt;
  return std::rename(from.c_str(), to.c_str()) == 0 ? std::optional(SetAside::kMoved) : std::nullopt;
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
