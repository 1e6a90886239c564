#include "platform/module.h"

#include <vector>

#include "platform/text.h"
#include "platform/win32/this_module.h"
#include "platform/win32/wide.h"

namespace platform {

HMODULE this_module() {
  static const wchar_t kInThisModule = 0;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     &kInThisModule, &module);
  return module;
}

std::wstring file_name_of(HMODULE module) {
  wchar_t name[MAX_PATH];
  return {name, GetModuleFileNameW(module, name, MAX_PATH)};
}

std::string program_path() { return narrow(file_name_of(nullptr)); }

std::string module_path() { return narrow(file_name_of(this_module())); }

std::string module_version_value(const std::string& query) {
  const std::wstring file = file_name_of(this_module());
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
  std::vector<char> block(size);
  void* value = nullptr;
  UINT length = 0;
  if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, block.data()) ||
      !VerQueryValueW(block.data(), widen(query).c_str(), &value, &length)) {
    return {};
  }
  // The length of a text is counted in characters, any other in bytes.
  if (to_lower(query).starts_with("\\stringfileinfo\\"))
    return narrow({static_cast<wchar_t*>(value), length});
  return {static_cast<char*>(value), length};
}

}  // namespace platform
