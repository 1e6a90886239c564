#include "platform/system_info.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {

std::string last_error_text() {
  const DWORD error = GetLastError();
  if (error == ERROR_SUCCESS) return {};
  wchar_t text[1000];
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, ARRAYSIZE(text), nullptr);
  return narrow({text, length});
}

std::optional<std::string> temporary_folder() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(ARRAYSIZE(folder), folder);
  if (length == 0 || length > ARRAYSIZE(folder)) return std::nullopt;
  return narrow({folder, length});
}

unsigned long current_thread_id() { return GetCurrentThreadId(); }

}  // namespace platform
