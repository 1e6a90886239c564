// The running program, and the module (library or program) that this code is linked into.
#pragma once

#include <string>

namespace platform {

std::string program_path();
std::string module_path();

// A value of the module's version block, such as "\VarFileInfo\Translation": raw bytes, or GBK text with its
// NUL for those under "\StringFileInfo". Empty without such a value; only Windows modules have the block.
std::string module_version_value(const std::string& query);

}  // namespace platform
