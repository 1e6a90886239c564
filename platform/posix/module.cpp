#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>

#include "platform/text.h"

namespace platform {

std::string program_path() { return gbk_from_utf8(std::filesystem::read_symlink("/proc/self/exe").native()); }

std::string module_path() {
  static const char kInThisModule = 0;
  Dl_info info{};
  link_map* module = nullptr;
  dladdr1(&kInThisModule, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP);
  // The loader keeps no name for the program itself.
  return module && *module->l_name ? gbk_from_utf8(module->l_name) : program_path();
}

std::string module_version_value(const std::string& /*query*/) { return {}; }

}  // namespace platform
