// The heap under every block and list node of the security library.
//
// The pair has C names and a file of its own so that a test program can have the linker wrap it, to count
// blocks and to make any one allocation fail. The shipped library carries no switch for that.
#pragma once

#include <cstddef>

extern "C" {

// Null only when memory is exhausted: a size of zero gives a block too.
void* kfo_allocate(std::size_t size);

// Accepts null.
void kfo_release(void* block);
}
