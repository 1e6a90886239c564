// What a fuzz target is written against.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "platform/types.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size);

// States what must hold for every input.
inline void require(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", promise);
  std::abort();
}
