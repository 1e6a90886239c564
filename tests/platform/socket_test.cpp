#include "platform/socket.h"

#include <gtest/gtest.h>

#include "tests/support/loopback_server.h"

namespace platform {
namespace {

TEST(Socket, SendingToAPeerThatHasGoneFailsWithoutASignal) {
  support::LoopbackServer server([](support::Peer&) {});
  const Socket socket = support::connect_to_loopback(server.port());
  server.stop();

  // The first send only draws the peer's reset, the next reports it, and those after that are the ones that
  // would raise SIGPIPE.
  int failures = 0;
  for (int attempt = 0; attempt < 100000 && failures < 3; ++attempt)
    failures += socket.send(bytes_of("x")) < 0;
  EXPECT_EQ(failures, 3);
}

}  // namespace
}  // namespace platform
