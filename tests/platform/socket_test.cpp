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

// The tests' servers that must be told a port take it from free_port, below 32768 where the ports that the
// system picks begin, so that no server of another test can take it before they do.
TEST(Socket, BindsTheLoopbackPortItIsGivenWhileNoOtherSocketHasIt) {
  const u16 port = support::free_port();
  EXPECT_LT(port, 32768);
  Socket first, second;
  ASSERT_EQ(first.start(WinSockVersion::k2_2), 0);
  ASSERT_EQ(second.start(WinSockVersion::k2_2), 0);
  EXPECT_EQ(first.bind_to_loopback(port), port);
  EXPECT_EQ(second.bind_to_loopback(port), std::nullopt);
}

}  // namespace
}  // namespace platform
