#include "platform/shared_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace platform {
namespace {

std::filesystem::path beside_program(const std::string& file_name) {
  return std::filesystem::read_symlink("/proc/self/exe").replace_filename(file_name);
}

}  // namespace

SharedLibrary::SharedLibrary(const std::string& name)
    : handle_(dlopen(beside_program("lib" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (!handle_) throw std::runtime_error(dlerror());
}

SharedLibrary::~SharedLibrary() { dlclose(handle_); }

void* SharedLibrary::find(const char* name) const { return dlsym(handle_, name); }

void* SharedLibrary::find(u16 /*ordinal*/) const { return nullptr; }

}  // namespace platform
