#include <cstdlib>

#include "platform/local_memory.h"

namespace platform {

void* allocate_zeroed(size_t size) noexcept { return std::calloc(1, size); }

void release_zeroed(void* block) noexcept { std::free(block); }

}  // namespace platform
