#include "platform/entropy.h"

#include <sys/random.h>

#include <cerrno>

// getrandom blocks only until the kernel's generator has been seeded once after boot.
bool platform_fill_random(unsigned char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t count = getrandom(bytes, length, 0);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes += count;
    length -= static_cast<std::size_t>(count);
  }
  return true;
}
