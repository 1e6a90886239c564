// A program whose operator new can run out of room, as that of a 32-bit process does long before the machine
// runs out of memory. Only a program built with memory_ceiling.cpp among its own sources has it: it replaces
// operator new for the whole program.
#pragma once

#include <cstddef>

namespace support {

// While it lives, operator new hands out at most `bytes` more than were in use when it began, and throws
// std::bad_alloc for a block that would go beyond.
class MemoryCeiling {
 public:
  explicit MemoryCeiling(size_t bytes);
  MemoryCeiling(const MemoryCeiling&) = delete;
  MemoryCeiling& operator=(const MemoryCeiling&) = delete;
  ~MemoryCeiling();
};

}  // namespace support
