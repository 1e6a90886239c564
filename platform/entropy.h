// Random bytes from the operating system's generator, the only seed of the security library's random pools.
#pragma once

#include <cstddef>

extern "C" {

// Fills `length` bytes, or returns false if the system cannot; the bytes are then not to be used. A C name,
// so that a test program can have the linker wrap it and make it fail.
bool platform_fill_random(unsigned char* bytes, std::size_t length);
}
