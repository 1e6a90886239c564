#include <windows.h>

#include "platform/local_memory.h"

namespace platform {

void* allocate_zeroed(size_t size) noexcept { return LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, size); }

void release_zeroed(void* block) noexcept {
  if (block) LocalFree(block);
}

}  // namespace platform
