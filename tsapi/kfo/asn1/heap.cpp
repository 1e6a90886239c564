#include "tsapi/kfo/asn1/heap.h"

#include <cstdlib>

void* kfo_allocate(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void kfo_release(void* block) { std::free(block); }
