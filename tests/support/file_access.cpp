#include "tests/support/file_access.h"

#ifdef _WIN32
#include <aclapi.h>

#include <vector>

#include "platform/win32/wide.h"
#else
#include "tests/support/host.h"
#endif

namespace support {

#ifdef _WIN32

namespace {

std::vector<BYTE> current_user() {
  HANDLE token = nullptr;
  DWORD size = 0;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  const bool ok = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  return ok ? user : std::vector<BYTE>{};
}

}  // namespace

bool is_for_its_owner_alone(const TempFolder& folder, std::string_view name) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(platform::wide_path(folder.path(name)).c_str(), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                            &descriptor) != ERROR_SUCCESS)
    return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  void* ace = nullptr;
  const std::vector<BYTE> user = current_user();
  const bool alone = !user.empty() && list != nullptr &&
                     GetSecurityDescriptorControl(descriptor, &control, &revision) &&
                     (control & SE_DACL_PROTECTED) != 0 && list->AceCount == 1 && GetAce(list, 0, &ace) &&
                     static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE &&
                     EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart,
                              reinterpret_cast<TOKEN_USER*>(const_cast<BYTE*>(user.data()))->User.Sid);
  LocalFree(descriptor);
  return alone;
}

#else

bool is_for_its_owner_alone(const TempFolder& folder, std::string_view name) {
  return run_on_host(folder, "stat -c %a '" + std::string(name) + "'") == "600\n";
}

#endif

}  // namespace support
