#include "cryptsvc/library_blocks.h"

#include <limits>

#include "platform/local_memory.h"

namespace cryptsvc {
namespace {

// Room for the allocation's address, which is 4 bytes where the library ships.
constexpr size_t kHeader = sizeof(void*);

}  // namespace

bool AllocBlock(void** block, i32 size) noexcept {
  if (size == 0) {
    *block = nullptr;
    return true;
  }
  if (size < 0) return false;
  void* const allocation = platform::allocate_zeroed(kHeader + static_cast<size_t>(size));
  if (!allocation) return false;
  *static_cast<void**>(allocation) = allocation;
  *block = static_cast<u8*>(allocation) + kHeader;
  return true;
}

bool FreeBlock(void* block) noexcept {
  if (block) platform::release_zeroed(*reinterpret_cast<void**>(static_cast<u8*>(block) - kHeader));
  return true;
}

bool Block::allocate(i64 size) {
  FreeBlock(data_);
  data_ = nullptr;
  void* block = nullptr;
  if (size < 0 || size > std::numeric_limits<i32>::max() || !AllocBlock(&block, static_cast<i32>(size)))
    return false;
  data_ = static_cast<u8*>(block);
  return true;
}

}  // namespace cryptsvc
