#include "platform/system_info.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/text.h"

namespace platform {

std::string last_error_text() { return errno == 0 ? std::string() : gbk_from_utf8(std::strerror(errno)); }

std::optional<std::string> temporary_folder() {
  const char* const folder = std::getenv("TMPDIR");
  return gbk_from_utf8(folder && *folder ? folder : "/tmp");
}

unsigned long current_thread_id() { return static_cast<unsigned long>(syscall(SYS_gettid)); }

}  // namespace platform
