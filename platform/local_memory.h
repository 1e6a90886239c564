// The process's own heap, whose blocks a library may hand to a caller that frees them through the library.
#pragma once

#include <cstddef>

namespace platform {

// A fixed block of that many zero bytes, or null when none can be had.
void* allocate_zeroed(size_t size) noexcept;
// Null is allowed.
void release_zeroed(void* block) noexcept;

}  // namespace platform
