#include "tsapi/kfo/asn1/error_log.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace kfo {
namespace {

struct ERROR_LOG {
  std::atomic<u16> count;  // Changed only under the lock.
  char entries[kErrorLogLines][kErrorLineRoom];
};

std::mutex g_lock;
ERROR_LOG g_log{};

}  // namespace

u32 Push_Error_Message(u32 func_no, u32 err_no, const char* err_msg) {
  const std::lock_guard guard(g_lock);
  if (g_log.count < kErrorLogLines) {
    std::snprintf(g_log.entries[g_log.count++], kErrorLineRoom, "func_no = %d err_no = %d err_msg = %s\n",
                  static_cast<i32>(func_no), static_cast<i32>(err_no), err_msg);
  }
  return kOk;
}

u32 Clear_Error_Messages() {
  // Every primitive comes through here, nearly always to an empty log. That case takes no lock.
  if (g_log.count == 0) return kOk;
  const std::lock_guard guard(g_lock);
  g_log.count = 0;
  return kOk;
}

u32 Get_Error_Messages(char* out) {
  const std::lock_guard guard(g_lock);
  for (const char* line : std::span(g_log.entries).first(g_log.count)) {
    const size_t length = std::strlen(line);
    std::memcpy(out, line, length + 1);
    out += length;
  }
  return kOk;
}

}  // namespace kfo
