/*
 * Checks and creates files with unusual access, by the system's own means on each platform. On
 * Windows it walks a file's access list, asks for short names and holds files open; on POSIX it
 * asks the host's stat and lowers the process's limit of file size. The file that reads short is
 * made by the host's shell on both.
 */
#include "tests/support/file_access.h"

#ifdef _WIN32
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/wide.h"
#else
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#endif

#include "tests/support/host.h"

namespace support {

#ifdef _WIN32

namespace {

std::vector<BYTE> current_user() {
  HANDLE token = nullptr;
  DWORD size = 0;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  // This call, without a buffer, only asks for the size. If it leaves 0, the result is empty,
  // which access_fault reports as "no user".
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  const bool ok = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  return ok ? user : std::vector<BYTE>{};
}

// If the system's SID cannot be built, the answer is no, so the check becomes stricter rather than
// looser.
bool is_local_system(PSID sid) {
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
  PSID system = nullptr;
  if (!AllocateAndInitializeSid(&authority, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system))
    return false;
  const bool same = EqualSid(sid, system);
  FreeSid(system);
  return same;
}

// What is wrong, or nothing. The system's own account may be let in as well: Wine shows it whatever the
// file's list, and on Windows it can enter any file.
std::string access_fault(const TempFolder& folder, std::string_view name) {
  // The list lies inside the descriptor's block, so only the descriptor is freed, and only after
  // the loop.
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (const DWORD error =
          GetNamedSecurityInfoW(platform::wide_path(folder.path(name)).c_str(), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr, &descriptor);
      error != ERROR_SUCCESS)
    return "no security information: " + std::to_string(error);
  const std::vector<BYTE> user = current_user();
  // A null list admits everyone, whereas a list without entries admits nobody. The latter skips
  // the loop and ends as "not even the owner may".
  std::string fault = user.empty() ? "no user" : list == nullptr ? "no access list: everyone may" : "";
  bool user_may = false;
  for (DWORD i = 0; fault.empty() && i < list->AceCount; ++i) {
    void* ace = nullptr;
    // Entries that deny count as faults too, since the loop does not weigh one entry against
    // another.
    if (!GetAce(list, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      fault = "an entry that is no permission";
      break;
    }
    PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    if (EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) {
      user_may = true;
    } else if (!is_local_system(sid)) {
      // Stays null if the conversion fails. LocalFree accepts null.
      LPSTR text = nullptr;
      ConvertSidToStringSidA(sid, &text);
      fault = std::string("an entry for ") + (text ? text : "someone else");
      LocalFree(text);
    }
  }
  if (fault.empty() && !user_may) fault = "not even the owner may";
  LocalFree(descriptor);
  return fault;
}

}  // namespace

bool is_for_its_owner_alone(const TempFolder& folder, std::string_view name) {
  const std::string fault = access_fault(folder, name);
  if (!fault.empty()) std::fprintf(stderr, "%s: %s\n", std::string(name).c_str(), fault.c_str());
  return fault.empty();
}

// The file is created in a folder of its own, so no neighbour with a similar name can change the
// number in its short name.
std::string short_name_of_a_new(const TempFolder& folder, const std::string& name) {
  const std::string scratch = "short name of " + name;
  folder.write(scratch + "/" + name, "");
  wchar_t found[MAX_PATH];
  const DWORD length =
      GetShortPathNameW(platform::wide_path(folder.path(scratch + "\\" + name)).c_str(), found, MAX_PATH);
  // Removed before the result is checked, so that the exception below leaves nothing behind.
  DeleteFileW(platform::wide_path(folder.path(scratch + "\\" + name)).c_str());
  RemoveDirectoryW(platform::wide_path(folder.path(scratch)).c_str());
  // When the buffer is too small, `length` is the room needed, not the characters written. The
  // path is then empty, has no backslash, and leads to the exception.
  const std::string short_path = platform::narrow({found, length < MAX_PATH ? length : 0});
  const size_t end = short_path.find_last_of('\\');
  if (length == 0 || end == std::string::npos) throw std::runtime_error("no short name for " + name);
  return short_path.substr(end + 1);
}

HeldOpen::HeldOpen(const std::string& path)
    : handle_(CreateFileW(platform::wide_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
  // CreateFileW reports failure by this value, not by null. The destructor does not run after a
  // throw here, so it only ever closes a real handle.
  if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold open " + path);
}

HeldOpen::~HeldOpen() { CloseHandle(handle_); }

#else

bool is_for_its_owner_alone(const TempFolder& folder, std::string_view name) {
  // stat ends its output with a line feed, hence "600\n". A missing file makes the command fail,
  // and run_on_host throws.
  return run_on_host(folder, "stat -c %a '" + std::string(name) + "'") == "600\n";
}

i32 with_file_size_limit(u64 limit, const std::function<i32()>& call) {
  // In this process, not a child: a fork while another thread of the test (a loopback server) is inside the
  // allocator leaves the child's allocator locked for good. Only the soft limit is lowered, so that it can be
  // raised again; the process's other threads write no files meanwhile.
  rlimit before{};
  if (getrlimit(RLIMIT_FSIZE, &before) != 0 || (before.rlim_max != RLIM_INFINITY && limit > before.rlim_max))
    throw std::runtime_error("no limit of file size to be had");
  rlimit bound = before;
  bound.rlim_cur = limit;
  using Handler = void (*)(int);
  // Puts back the limit first and the handler second, also when the call throws. In the other
  // order, a write between the two could still meet the low limit and end the process.
  struct Restored {
    const rlimit& limit;
    Handler handler;
    ~Restored() {
      setrlimit(RLIMIT_FSIZE, &limit);
      std::signal(SIGXFSZ, handler);
    }
  } restored{before, std::signal(SIGXFSZ, SIG_IGN)};
  if (setrlimit(RLIMIT_FSIZE, &bound) != 0) throw std::runtime_error("the limit of file size was not set");
  return call();
}

#endif

void make_short_reading_file(const TempFolder& folder, std::string_view name) {
  const std::string link = "'" + std::string(name) + "'";
  // stat gives the size of the link's target, wc the bytes that it holds: for example 4096 against
  // 4 for "0-7" and its line feed. If the size is not the greater, the command fails and
  // run_on_host throws.
  run_on_host(folder, "ln -s /sys/devices/system/cpu/online " + link + " && test \"$(stat -L -c %s " + link +
                          ")\" -gt \"$(wc -c <" + link + ")\"");
}

}  // namespace support
