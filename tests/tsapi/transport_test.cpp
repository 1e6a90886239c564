#include "tsapi/transport.h"

#include <gtest/gtest.h>

#include "tests/support/host.h"
#include "tests/support/loopback_server.h"
#include "tsapi/include/VelmoTimeStamp.h"

namespace tsapi {
namespace {

using namespace std::chrono_literals;
using support::Peer;

const std::string kNoLength = "HTTP/1.1 200 OK\r\n\r\n";
const std::string kSixBytes = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n";
const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// A client that sat out this grace or this time-out would fail the test by outwaiting the server.
constexpr Patience kEndless{.timeout_sec = 50000, .grace = 1h};

// What the client makes of a server that does `then` once it has the request.
std::optional<std::string> exchange(Patience patience, const std::function<void(Peer&)>& then) {
  const support::LoopbackServer server([&then](Peer& peer) {
    peer.read_through("request\r\n");
    then(peer);
  });
  return post(server.url("/").c_str(), "request", 7, patience);
}

auto sends_and_closes(const std::string& answer) {
  return [answer](Peer& peer) { peer.trickle(answer, 3); };
}

auto sends_and_stays(const std::string& answer) {
  return [answer](Peer& peer) {
    peer.trickle(answer, 3);
    peer.read_until_closed();
  };
}

TEST(Transport, ReturnsAnAnswerThatComesInPiecesAsSoonAsItIsWhole) {
  EXPECT_EQ(exchange(kEndless, sends_and_stays(kSixBytes + "abcdef")), "abcdef");
  EXPECT_EQ(exchange(kEndless, sends_and_stays(kChunked + "4\r\nabcd\r\n2\r\nef\r\n0\r\n\r\n")), "abcdef");
  EXPECT_EQ(exchange(kEndless, sends_and_closes(kNoLength + "abcdef")), "abcdef");
}

// The host is a name when it begins with a letter of either case, and otherwise a dotted address.
TEST(Transport, LooksAHostUpByNameWhateverTheCaseOfItsLetters) {
  for (const char* host : {"LOCALHOST", "Localhost", "localhost", "127.0.0.1"}) {
    const support::LoopbackServer server(support::answering(kSixBytes + "abcdef"));
    const std::string url = "http://" + std::string(host) + ":" + std::to_string(server.port()) + "/";
    EXPECT_EQ(post(url.c_str(), "request", 7, kEndless), "abcdef") << host;
  }
}

// The answer's limit holds with the headers: the largest that fits, and one byte more.
TEST(Transport, TakesAnAnswerOf5120BytesAndRefusesOneMore) {
  const auto answer_of = [](size_t size, const std::string& head) {
    return head + std::string(size - head.size(), 'x');
  };
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5079\r\n\r\n";
  ASSERT_EQ(head.size(), 41u);
  EXPECT_EQ(exchange(kEndless, sends_and_stays(answer_of(5120, head))), std::string(5079, 'x'));
  const std::string longer = "HTTP/1.1 200 OK\r\nContent-Length: 5080\r\n\r\n";
  EXPECT_EQ(exchange(kEndless, sends_and_stays(answer_of(5121, longer))), std::nullopt);
  EXPECT_EQ(exchange(kEndless, [&](Peer& peer) { peer.write(answer_of(5120, kNoLength)); }),
            std::string(5120 - kNoLength.size(), 'x'));
  EXPECT_EQ(exchange(kEndless, [&](Peer& peer) { peer.write(answer_of(5121, kNoLength)); }), std::nullopt);
}

TEST(Transport, ReadsAnIdentityAnswerByItsLength) {
  const std::string identity = "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 6\r\n\r\n";
  EXPECT_EQ(exchange(kEndless, sends_and_stays(identity + "abcdef")), "abcdef");
}

TEST(Transport, NeverGivesOutACutAnswer) {
  for (const std::string& answer :
       {std::string(), kSixBytes.substr(0, 20), kSixBytes + "abcde", kChunked + "2\r\nab\r\n"}) {
    EXPECT_EQ(exchange(kEndless, sends_and_closes(answer)), std::nullopt) << answer;
    EXPECT_EQ(exchange({0, 200ms}, sends_and_stays(answer)), std::nullopt) << answer;
  }
  EXPECT_EQ(exchange(kEndless, [](Peer& peer) { peer.write(kNoLength + std::string(6000, 'x')); }),
            std::nullopt);
}

// Wine 8 shows a reset to the reader as an orderly close, so only the Linux build can witness this.
#ifndef _WIN32
TEST(Transport, AResetIsNotTheEndOfAnAnswerWithoutALength) {
  const auto breaks_off = [](Peer& peer) {
    peer.trickle(kNoLength + "abc", 3);
    peer.reset();
  };
  EXPECT_EQ(exchange(kEndless, breaks_off), std::nullopt);
}
#endif

TEST(Transport, TheTimeOutBeginsWhereTheGraceEnds) {
  const auto late = [](Peer& peer) {
    std::this_thread::sleep_for(300ms);
    peer.write(kSixBytes + "abcdef");
  };
  EXPECT_EQ(exchange({0, 1h}, late), "abcdef");
  EXPECT_EQ(exchange({-1, 1h}, late), "abcdef");
  EXPECT_EQ(exchange({60, 1ms}, late), "abcdef");
  EXPECT_EQ(exchange({1, 1ms}, sends_and_stays("")), std::nullopt);
}

// Pieces of an answer, each at its time after the request has come, and then the close at `closes_at`, or
// none: the server then waits for the client to go.
struct Piece {
  std::chrono::milliseconds at;
  std::string bytes;
};

auto on_schedule(std::vector<Piece> pieces, std::optional<std::chrono::milliseconds> closes_at) {
  return [pieces = std::move(pieces), closes_at](Peer& peer) {
    const auto start = std::chrono::steady_clock::now();
    for (const Piece& piece : pieces) {
      std::this_thread::sleep_until(start + piece.at);
      peer.write(piece.bytes);
    }
    if (closes_at) {
      std::this_thread::sleep_until(start + *closes_at);
    } else {
      peer.read_until_closed();
    }
  };
}

// These take real seconds: the grace is the one every caller gets.
TEST(Transport, AnAnswerWithoutALengthLastsWhileItsPiecesKeepComing) {
  const Patience no_time_out_of_its_own{.timeout_sec = 0};
  EXPECT_EQ(exchange(no_time_out_of_its_own,
                     on_schedule({{1300ms, kNoLength + "ab"}, {3300ms, "cd"}, {5800ms, "ef"}, {7300ms, "gh"}},
                                 13s)),
            "abcdefgh");
  EXPECT_EQ(exchange(no_time_out_of_its_own, on_schedule({{4500ms, kNoLength}, {5300ms, "abcdef"}}, {})),
            "abcdef");
}

// A silence longer than the grace ends such an answer, whatever the time-out, unless there is no limit.
TEST(Transport, OnlyWithoutATimeOutDoesAnAnswerWithoutALengthOutlastAPause) {
  const auto pauses = [] { return on_schedule({{0ms, kNoLength + "abc"}, {6500ms, "def"}}, 8s); };
  EXPECT_EQ(exchange(Patience{.timeout_sec = TS_NO_TIMEOUT}, pauses()), "abcdef");
  EXPECT_EQ(exchange(Patience{.timeout_sec = 60}, pauses()), "abc");
}

TEST(Transport, ConnectsByNameAndTellsALookUpFailureFromARefusal) {
  const support::LoopbackServer server([](Peer&) {});
  platform::Socket sock;
  EXPECT_EQ(TS_Sock_Connect(&sock, "localhost", server.port()), 0);
  EXPECT_EQ(TS_Sock_Connect(&sock, "LOCALHOST", server.port()), 0);
  EXPECT_EQ(TS_Sock_Connect(&sock, "localhost", support::unused_port()), -1);
  const i32 status = TS_Sock_Connect(&sock, "1.2.3.4.5", server.port());
  EXPECT_TRUE(status != 0 && status != -1) << status;
}

// The port is the port text's leading digits in 16 bits: past 65535 it wraps round, and without digits, or
// with 0, it is port 0, where nothing is reached. A URL without a path is refused before any connection.
TEST(Transport, ReachesThePortThatThePortTextComesTo) {
  int connections = 0;
  support::LoopbackServer server([&connections](Peer& peer) {
    ++connections;
    support::answering(kSixBytes + "abcdef")(peer);
  });
  const std::string host = "http://127.0.0.1:", port = std::to_string(server.port());
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {host + port + "/", "abcdef"},  {host + std::to_string(server.port() + 65536) + "/", "abcdef"},
      {host + port + "x/", "abcdef"}, {host + "0/", std::nullopt},
      {host + "/", std::nullopt},     {host + "65536/", std::nullopt},
      {host + port, std::nullopt},    {host + port + "?x=1", std::nullopt},
  };
  for (const auto& [url, answer] : cases) EXPECT_EQ(post(url.c_str(), "request", 7, kEndless), answer) << url;
  server.stop();
  EXPECT_EQ(connections, 3);
}

// The empty host is this machine: it is looked up as a name, and leads where the machine's own name leads for
// the host's resolver. The server listens on 127.0.0.1 alone.
TEST(Transport, AnEmptyHostIsThisMachine) {
  const support::TempFolder folder;
  const std::string own_address(platform::trim(support::run_on_host(folder, R"(python3 -c '
import socket
print(socket.getaddrinfo(socket.gethostname(), None, socket.AF_INET, socket.SOCK_STREAM)[0][4][0])
')")));
  if (!own_address.starts_with("127.")) {
    GTEST_SKIP() << "this machine's name leads to " << own_address
                 << ", off loopback, where no test connects";
  }
  const support::LoopbackServer server([](Peer&) {});
  platform::Socket sock;
  EXPECT_EQ(TS_Sock_Connect(&sock, "", server.port()), own_address == "127.0.0.1" ? 0 : -1) << own_address;
}

// A dotted address must resolve back to a name: one that has none here, as the host's resolver tells, is
// refused with the look-up's code, before any connection; one that has a name is taken.
TEST(Transport, RefusesADottedAddressThatResolvesBackToNoName) {
  const support::TempFolder folder;
  const std::string nameless(platform::trim(support::run_on_host(folder, R"(python3 -c '
import socket
for i in range(1, 65):
    address = "127.%d.%d.%d" % (i, i * 7 % 256, i * 13 % 254 + 1)
    try:
        socket.getnameinfo((address, 0), socket.NI_NAMEREQD)
    except OSError:
        print(address)
        break
')")));
  ASSERT_FALSE(nameless.empty()) << "every address of 127.0.0.0/8 that was tried has a name on this machine";

  const support::LoopbackServer server([](Peer&) {});
  platform::Socket sock;
  const i32 status = TS_Sock_Connect(&sock, nameless.c_str(), server.port());
  EXPECT_TRUE(status != 0 && status != -1) << nameless << " gave " << status;
  EXPECT_EQ(TS_Sock_Connect(&sock, "127.0.0.1", server.port()), 0);
}

// A listener that never accepts: the system completes a connection to it all the same, and what is sent on it
// stays unread.
class Unaccepting {
 public:
  Unaccepting() {
    if (listener_.start(platform::WinSockVersion::k2_2) != 0) throw std::runtime_error("no socket layer");
    port_ = listener_.listen_on_loopback().value();
  }
  platform::Socket connect() const { return support::connect_to_loopback(port_); }

 private:
  platform::Socket listener_;
  u16 port_ = 0;
};

// Sends until the connection takes no byte more without waiting.
void fill(const platform::Socket& sock) {
  ASSERT_TRUE(sock.set_blocking(false));
  const std::vector<u8> block(64 * 1024, 'x');
  for (int sends = 0; sends < 4096 && sock.send(block) > 0; ++sends) continue;
  ASSERT_TRUE(platform::Socket::would_block());
  ASSERT_TRUE(sock.set_blocking(true));
}

TEST(Transport, ASendGivesMinus100WhenAWaitFailsAndMinus1WhenTheSendDoes) {
  const Unaccepting peer;
  const u8 bytes[] = {'a', 'b', 'c'};
  const platform::Socket sock = peer.connect();
  EXPECT_TRUE(TS_Sock_Wait_Write(sock, 0));
  EXPECT_EQ(TS_Sock_Send_All(sock, bytes, 3, 0), 0);
  fill(sock);
  EXPECT_FALSE(TS_Sock_Wait_Write(sock, 0));
  EXPECT_EQ(TS_Sock_Send_All(sock, bytes, 3, 0), -100);
  EXPECT_EQ(TS_Sock_Send_All(sock, bytes, 3, 1), -100);
  EXPECT_EQ(TS_Sock_Send_All(sock, bytes, 0, 0), 0);

  const platform::Socket ended = peer.connect();
  ended.shut_down();
  EXPECT_TRUE(TS_Sock_Wait_Write(ended, 0));
  EXPECT_EQ(TS_Sock_Send_All(ended, bytes, 3, 0), -1);
}

TEST(Transport, AReadGivesWhatHasComeUpToItsRoomOrMinus1) {
  platform::Socket listener;
  ASSERT_EQ(listener.start(platform::WinSockVersion::k2_2), 0);
  const platform::Socket sock = support::connect_to_loopback(listener.listen_on_loopback().value());
  const std::optional<platform::Socket> peer = listener.accept();
  ASSERT_TRUE(peer);

  u8 buffer[4] = {};
  u32 received = 0;
  bool closed = true;
  EXPECT_FALSE(TS_Sock_Wait_Read(sock, 0));
  EXPECT_EQ(TS_Sock_Recv(sock, buffer, &received, 4, 0, &closed), -1);
  EXPECT_FALSE(closed);

  ASSERT_EQ(peer->send(bytes_of("abc")), 3);
  EXPECT_TRUE(TS_Sock_Wait_Read(sock, 5));
  EXPECT_EQ(TS_Sock_Recv(sock, buffer, &received, 2, 5, &closed), 0);
  EXPECT_EQ(text_of({buffer, received}), "ab");
  EXPECT_EQ(TS_Sock_Recv(sock, buffer, &received, 4, 5, &closed), 0);
  EXPECT_EQ(text_of({buffer, received}), "c");

  peer->shut_down();
  EXPECT_EQ(TS_Sock_Recv(sock, buffer, &received, 4, 5, &closed), -1);
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace tsapi
