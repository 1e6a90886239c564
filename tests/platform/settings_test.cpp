// Stored settings.

#include "platform/settings.h"

#include <gtest/gtest.h>

#include "tests/support/host.h"

namespace platform {
namespace {

// Wine 8 hangs on a write to /dev/full. The code under test is the same on both systems.
#ifndef _WIN32
// A file of a few lines waits in the buffer, so that a full disk shows only as it is closed.
TEST(IniFile, AWriteThatTheDiskHasNoRoomForIsAFailure) {
  const support::TempFolder temp;
  support::run_on_host(temp, "ln -s /dev/full full.ini");
  EXPECT_FALSE(write_ini(temp.path("full.ini"), "s", "k", "value"));
}
#endif

}  // namespace
}  // namespace platform
