#include <stdexcept>

#include "platform/text.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

// Calls `convert(out, room)` once for the size and once for the text.
template <typename Result, typename Convert>
Result converted(bool empty, Convert convert) {
  if (empty) return {};
  Result result(static_cast<size_t>(convert(nullptr, 0)), 0);
  if (result.empty() || convert(result.data(), static_cast<int>(result.size())) == 0) {
    throw std::runtime_error("Cannot convert a text: error " + std::to_string(GetLastError()));
  }
  return result;
}

}  // namespace

std::wstring widen(std::string_view text, UINT code_page) {
  return converted<std::wstring>(text.empty(), [&](wchar_t* out, int room) {
    return MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out, room);
  });
}

std::string narrow(std::wstring_view text, UINT code_page) {
  const DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  return converted<std::string>(text.empty(), [&](char* out, int room) {
    return WideCharToMultiByte(code_page, flags, text.data(), static_cast<int>(text.size()), out, room,
                               nullptr, nullptr);
  });
}

std::wstring wide_path(std::string_view path) { return up_to_nul(path) == path ? widen(path) : L""; }

std::string gbk_from_utf8(std::string_view text) { return narrow(widen(text, CP_UTF8)); }

std::string utf8_from_gbk(std::string_view text) { return narrow(widen(text), CP_UTF8); }

}  // namespace platform
