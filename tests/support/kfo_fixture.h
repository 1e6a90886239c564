// What the tests of the security library share: a view of its heap and of its error log.
#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "platform/types.h"

namespace support {

// Starts with an empty log, and fails a test that leaves a block of the library behind.
class KfoTest : public testing::Test {
 protected:
  KfoTest();
  ~KfoTest() override;
};

// Makes the nth allocation from now fail, counted from 1. Those after it succeed again.
void fail_allocation(int nth);

// Runs `attempt` with its first allocation failing, then with its second, and so on until one run needs no
// more. It must return false for every run but that last one, and never leak.
void sweep_allocations(const std::function<bool()>& attempt);

// The lines of the error log in short: "(132, 1, malloc)(146, 1, copy_DATA_BUFFER)".
std::string logged();

}  // namespace support
