#include "tests/tsapi/kfo/crypto/entropy_switch.h"

#include <cstddef>

namespace {

bool g_failing = false;

}  // namespace

// The linker's --wrap option fixes these names.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
bool __real_platform_fill_random(unsigned char* bytes, std::size_t length);

bool __wrap_platform_fill_random(unsigned char* bytes, std::size_t length) {
  return !g_failing && __real_platform_fill_random(bytes, length);
}
}
// NOLINTEND(bugprone-reserved-identifier)

namespace kfo::testing {

FailingEntropy::FailingEntropy() { g_failing = true; }

FailingEntropy::~FailingEntropy() { g_failing = false; }

}  // namespace kfo::testing
