/*
 * Stands between the security library and its heap: the linker sends its allocations and releases
 * to the wrappers here. They count live blocks, which KfoTest checks at the end of each test, and
 * can make one chosen allocation fail, which sweep_allocations uses to try an operation's failure
 * paths in turn.
 */
#include "tests/support/kfo_fixture.h"

#include <atomic>

#include "platform/text.h"
#include "tsapi/kfo/asn1/error_log.h"

namespace {

std::atomic<int> g_live_blocks = 0;
// Counts down to the failing allocation; 0 means that none is due. Being per thread, it leaves
// allocations of other threads alone.
thread_local int g_allocations_until_failure = 0;

}  // namespace

// The linker's --wrap option fixes these names.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void* __real_kfo_allocate(size_t size);
void __real_kfo_release(void* block);

void* __wrap_kfo_allocate(size_t size) {
  if (g_allocations_until_failure > 0 && --g_allocations_until_failure == 0) return nullptr;
  ++g_live_blocks;
  return __real_kfo_allocate(size);
}

void __wrap_kfo_release(void* block) {
  if (block) --g_live_blocks;
  __real_kfo_release(block);
}
}
// NOLINTEND(bugprone-reserved-identifier)

namespace support {

KfoTest::KfoTest() {
  g_live_blocks = 0;
  fail_allocation(0);
  kfo::Clear_Error_Messages();
}

KfoTest::~KfoTest() { EXPECT_EQ(g_live_blocks, 0) << "blocks of the library were left behind"; }

void fail_allocation(int nth) { g_allocations_until_failure = nth; }

void sweep_allocations(const std::function<bool()>& attempt) {
  const int live_before = g_live_blocks;
  bool failure_was_met = true;
  for (int nth = 1; failure_was_met; ++nth) {
    SCOPED_TRACE("with allocation " + std::to_string(nth) + " failing");
    fail_allocation(nth);
    const bool succeeded = attempt();
    // The countdown reaches 0 only if the failure happened. An attempt with two allocations leaves
    // 1 when nth is 3, which ends the sweep.
    failure_was_met = g_allocations_until_failure == 0;
    fail_allocation(0);
    EXPECT_EQ(succeeded, !failure_was_met);
    EXPECT_EQ(g_live_blocks, live_before);
    EXPECT_TRUE(failure_was_met || nth > 1) << "nothing was allocated";
  }
}

std::string logged() {
  char text[kfo::kErrorTextRoom] = "";
  kfo::Get_Error_Messages(text);
  std::string_view rest = text;
  const auto take_until = [&rest](std::string_view mark) {
    const platform::Halves halves = platform::cut(rest, mark);
    rest = halves.after;
    return std::string(halves.before);
  };
  std::string lines;
  while (!rest.empty()) {
    // Each call moves `rest` past its mark, so the calls must follow the order of the labels. They
    // are separate statements because operands of + have no fixed order of evaluation.
    lines += take_until("func_no = ") + "(";
    lines += take_until(" err_no = ") + ", ";
    lines += take_until(" err_msg = ") + ", ";
    lines += take_until("\n") + ")";
  }
  return lines;
}

}  // namespace support
