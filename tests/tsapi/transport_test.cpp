#include "tsapi/transport.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tsapi
