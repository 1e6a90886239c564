// The module (library or program) that this code is linked into, as Windows names it.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

HMODULE this_module();

// In UTF-16, since a folder's name need not fit GBK. Null is the program.
std::wstring file_name_of(HMODULE module);

}  // namespace platform
