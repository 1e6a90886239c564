#include "platform/shared_library.h"

#include <windows.h>

#include <stdexcept>

namespace platform {

SharedLibrary::SharedLibrary(const std::string& name)
    : handle_(LoadLibraryW(std::wstring(name.begin(), name.end()).c_str())) {
  if (!handle_) throw std::runtime_error("cannot load " + name + ": error " + std::to_string(GetLastError()));
}

SharedLibrary::~SharedLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* SharedLibrary::find(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void* SharedLibrary::find(u16 ordinal) const { return find(MAKEINTRESOURCEA(ordinal)); }

}  // namespace platform
