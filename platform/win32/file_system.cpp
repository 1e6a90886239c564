#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <vector>

#include "platform/files.h"
#include "platform/handle.h"
#include "platform/paths.h"
#include "platform/types.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

DWORD attributes_of(const std::string& path) { return GetFileAttributesW(wide_path(path).c_str()); }

bool folder_exists(const std::string& path) {
  const DWORD attributes = attributes_of(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The user that this process runs as, for an access list that names no one else.
std::vector<BYTE> current_user() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  const Handle<void, CloseHandle> owner(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size)) return {};
  return user;
}

// An access list that lets the present user alone in, and inherits nothing from the folder.
class OwnerAlone {
 public:
  OwnerAlone() {
    if (user_.empty()) return;
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = static_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid);
    if (SetEntriesInAclW(1, &access, nullptr, &list_) != ERROR_SUCCESS) list_ = nullptr;
    ready_ = list_ && InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
             SetSecurityDescriptorDacl(&descriptor_, TRUE, list_, FALSE) &&
             SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  }
  OwnerAlone(const OwnerAlone&) = delete;
  OwnerAlone& operator=(const OwnerAlone&) = delete;
  ~OwnerAlone() { LocalFree(list_); }

  SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

 private:
  std::vector<BYTE> user_ = current_user();
  PACL list_ = nullptr;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{sizeof attributes_, &descriptor_, FALSE};
  bool ready_ = false;
};

// A file that exists keeps its access list when it is opened, so it goes first, as its contents would.
std::FILE* open_for_owner(const std::string& path) {
  OwnerAlone owner;
  const std::wstring name = wide_path(path);
  if (!owner.attributes() || (!DeleteFileW(name.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)) {
    errno = EACCES;
    return nullptr;
  }
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, owner.attributes(), CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = EACCES;
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY);
  if (descriptor < 0) {
    CloseHandle(file);
    errno = EACCES;
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, "wb");
  if (!stream) _close(descriptor);
  return stream;
}

// What `fill(buffer, room)` gives, asked once for its length; empty when it gives nothing.
template <typename Fill>
std::wstring asked_twice(Fill fill) {
  std::wstring text(fill(nullptr, 0), L'\0');
  const DWORD length = text.empty() ? 0 : fill(text.data(), static_cast<DWORD>(text.size()));
  text.resize(length < text.size() ? length : 0);
  return text;
}

// A name with its capitals in place of its letters, by the table that the file system compares names with.
std::wstring capitals(std::wstring_view name) {
  if (name.empty()) return {};
  const auto size = static_cast<int>(name.size());
  std::wstring folded(name.size(), L'\0');
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), size, folded.data(),
                                   size, nullptr, nullptr, 0);
  return length == size ? folded : std::wstring(name);
}

// What a name leads to: its folder, known by its volume and its number there, and its name in it, the long
// one of a file that exists, folded.
struct Place {
  DWORD volume;
  u64 folder;
  std::wstring name;
  bool operator==(const Place&) const = default;
};

std::optional<Place> place_of(const std::string& path) {
  const std::wstring given = wide_path(path);
  if (given.empty()) return std::nullopt;
  // Separators, "." and "..", a relative form and the blanks and dots that end a name, as Windows takes them.
  const std::wstring full = asked_twice(
      [&](wchar_t* buffer, DWORD room) { return GetFullPathNameW(given.c_str(), room, buffer, nullptr); });
  const size_t end = full.find_last_of(L"\\/");
  if (end == std::wstring::npos || end + 1 == full.size()) return std::nullopt;
  // A root keeps its separator; another folder opens without one.
  const bool is_root = end > 0 && full[end - 1] == L':';
  const std::wstring folder_name = full.substr(0, is_root ? end + 1 : end);
  const HANDLE opened = CreateFileW(folder_name.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return std::nullopt;
  const Handle<void, CloseHandle> folder(opened);
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(folder.get(), &information) ||
      !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  std::wstring name = full.substr(end + 1);
  // A search finds a file by its short name too, and gives its long one; a wildcard would find others.
  WIN32_FIND_DATAW found;
  if (name.find_first_of(L"*?") == std::wstring::npos) {
    if (const HANDLE search = FindFirstFileW(full.c_str(), &found); search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      name = found.cFileName;
    }
  }
  return Place{information.dwVolumeSerialNumber,
               u64{information.nFileIndexHigh} << 32 | information.nFileIndexLow, capitals(name)};
}

}  // namespace

std::FILE* open_stream(const std::string& path, File::Mode mode) {
  if (mode == File::kReplaceForOwner) return open_for_owner(path);
  constexpr const wchar_t* kModes[] = {L"rb", L"r+b", L"wb"};
  return _wfopen(wide_path(path).c_str(), kModes[mode]);
}

bool file_exists(const std::string& path) {
  const DWORD attributes = attributes_of(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_folder(const std::string& path) { return folder_exists(path); }

i64 modification_time(const std::string& path) {
  constexpr u64 kTicksPerSecond = 10'000'000;
  constexpr u64 kSecondsFrom1601To1970 = 11'644'473'600;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &data)) return std::time(nullptr);
  const u64 ticks = u64{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
  return static_cast<i64>(ticks / kTicksPerSecond) - static_cast<i64>(kSecondsFrom1601To1970);
}

bool copy_file(const std::string& from, const std::string& to) {
  return copy_whole_file(from, to) == Written::kWhole;
}

Written copy_whole_file(const std::string& from, const std::string& to) {
  const std::wstring copy = wide_path(to);
  if (!CopyFileW(wide_path(from).c_str(), copy.c_str(), FALSE)) {
    // The copy does not say where it failed, but these come from writing alone.
    const DWORD reason = GetLastError();
    return reason == ERROR_DISK_FULL || reason == ERROR_HANDLE_DISK_FULL || reason == ERROR_FILE_TOO_LARGE
               ? Written::kCutShort
               : Written::kNotOpened;
  }
  SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_ARCHIVE);
  return Written::kWhole;
}

bool set_modification_time(const std::string& path, i64 time) {
  constexpr i64 kTicksPerSecond = 10'000'000;
  constexpr i64 kSecondsFrom1601To1970 = 11'644'473'600;
  const HANDLE file = CreateFileW(wide_path(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const Handle<void, CloseHandle> owner(file);
  const auto ticks = static_cast<u64>((time + kSecondsFrom1601To1970) * kTicksPerSecond);
  const FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  return SetFileTime(file, nullptr, nullptr, &written);
}

bool create_folders(const std::string& path) {
  if (path.empty()) return false;
  // The missing folders from the deepest up, found in a loop, so that no form of path leads deeper than it
  // has folders; then they are made from the top down.
  std::vector<std::string> missing;
  for (std::string_view folder = without_trailing_separators(path);
       !folder.empty() && !folder_exists(std::string(folder));
       folder = without_trailing_separators(folder_of(folder))) {
    missing.emplace_back(folder);
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
    CreateDirectoryW(wide_path(*folder).c_str(), nullptr);
  return folder_exists(path);
}

std::optional<u64> file_size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  return u64{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
}

bool replace_file(const std::string& from, const std::string& to) {
  // Windows replaces no read-only file; Wine would, where its files are the host's.
  const std::wstring target = wide_path(to);
  if (const DWORD attributes = GetFileAttributesW(target.c_str());
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return MoveFileExW(wide_path(from).c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool remove_file(const std::string& path) { return DeleteFileW(wide_path(path).c_str()); }

bool remove_empty_folder(const std::string& path) { return RemoveDirectoryW(wide_path(path).c_str()); }

std::string folded_name(std::string_view name) { return narrow(capitals(widen(name)), CP_UTF8); }

bool names_one_file(const std::string& a, const std::string& b) {
  const std::optional<Place> first = place_of(a);
  return first && first == place_of(b);
}

std::optional<SetAside> set_aside(const std::string& file, const std::string& aside) {
  // Moved, not linked: a second name of a file that another program holds open could not be removed again.
  // A name that is taken is never replaced.
  const std::wstring from = wide_path(file), to = wide_path(aside);
  const DWORD attributes = GetFileAttributesW(from.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) return std::nullopt;
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? std::optional(SetAside::kMoved)
                                                                       : std::nullopt;
}

std::vector<FolderEntry> list_folder(const std::string& path) {
  if (!folder_exists(path)) return {};
  WIN32_FIND_DATAW found;
  const HANDLE first = FindFirstFileW(wide_path(with_trailing_backslash(path) + "*").c_str(), &found);
  if (first == INVALID_HANDLE_VALUE) return {};
  const Handle<void, FindClose> search(first);

  std::vector<FolderEntry> entries;
  do {
    const std::string name = narrow(found.cFileName);
    if (name != "." && name != "..")
      entries.push_back({name, found.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY});
  } while (FindNextFileW(search.get(), &found));
  return entries;
}

}  // namespace platform
