// Between the libraries' GBK and the UTF-16 of Windows, whatever the machine's own code page is.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform {

inline constexpr UINT kGbkCodePage = 936;

std::wstring widen(std::string_view text, UINT code_page = kGbkCodePage);

// A character that the code page lacks becomes "?", never a look-alike.
std::string narrow(std::wstring_view text, UINT code_page = kGbkCodePage);

// A path for the file functions. One that a NUL would cut short becomes empty, and so names nothing.
std::wstring wide_path(std::string_view path);

}  // namespace platform
