#include "tests/support/memory_ceiling.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace support {
namespace {

std::atomic<size_t> g_in_use = 0;
std::atomic<size_t> g_ceiling = SIZE_MAX;

size_t size_of(void* block) {
#ifdef _WIN32
  return _msize(block);
#else
  return malloc_usable_size(block);
#endif
}

void* allocate(size_t size) {
  void* const block = std::malloc(size == 0 ? 1 : size);
  if (!block) throw std::bad_alloc();
  const size_t taken = size_of(block);
  if (g_in_use.fetch_add(taken) + taken > g_ceiling) {
    g_in_use -= taken;
    std::free(block);
    throw std::bad_alloc();
  }
  return block;
}

void release(void* block) noexcept {
  if (!block) return;
  g_in_use -= size_of(block);
  std::free(block);
}

}  // namespace

MemoryCeiling::MemoryCeiling(size_t bytes) { g_ceiling = g_in_use + bytes; }

MemoryCeiling::~MemoryCeiling() { g_ceiling = SIZE_MAX; }

}  // namespace support

// The aligned forms are left to the library: nothing here asks for them.
void* operator new(size_t size) { return support::allocate(size); }
void* operator new[](size_t size) { return support::allocate(size); }
void operator delete(void* block) noexcept { support::release(block); }
void operator delete[](void* block) noexcept { support::release(block); }
void operator delete(void* block, size_t) noexcept { support::release(block); }
void operator delete[](void* block, size_t) noexcept { support::release(block); }
