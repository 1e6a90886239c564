#include "platform/entropy.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>

bool platform_fill_random(unsigned char* bytes, std::size_t length) {
  while (length > 0) {
    const ULONG count = static_cast<ULONG>(std::min<std::size_t>(length, 1 << 20));
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, count, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      return false;
    bytes += count;
    length -= count;
  }
  return true;
}
