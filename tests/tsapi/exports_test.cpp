// The shipped library, seen as an integrator sees it.

#include <VelmoTimeStamp.h>

#include <gmock/gmock.h>

#include "platform/shared_library.h"
#include "tests/support/loopback_server.h"

// C linkage makes the name match the definition in c_caller.c, which is compiled as C.
extern "C" u32 create_request_from_c(char* text, u32* length);

namespace {

using namespace std::string_literals;
using support::LoopbackServer;
using support::Peer;
using testing::FieldsAre;

// 44 characters of base64 and a line break make 46, the Content-Length expected below.
const std::string kRequestForAbc = "MB8GByqBHAHFOKIwEgYJKoZIhvcNAQcBoAUEA2FiYzAA\r\n";
const std::string kStamp = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstamp";
// Stands for the text of a buffer that the export left as it was.
constexpr char kUnwritten[] = "(unwritten)";

// What an export gave back: its status, the length it left in the caller's variable, and the text.
struct Output {
  u32 status;
  u32 length;
  std::string text;
};

// Calls an export with a buffer of exactly the size that the capacity promises.
template <typename Export, typename... Arguments>
Output call(u32 capacity, Export function, Arguments... arguments) {
  // The extra octet is for the terminating NUL, which the capacity doesn't count. A write beyond
  // that leaves the vector's storage, where a memory checker can see it. Comparing with the blank
  // copy shows whether anything was written at all.
  const std::vector<char> blank(capacity + 1, '?');
  std::vector<char> buffer = blank;
  // capacity is this function's own copy. It goes in as the room and comes back as the length.
  const u32 status = function(arguments..., buffer.data(), &capacity);
  return {status, capacity, buffer == blank ? kUnwritten : buffer.data()};
}

// The data are zero octets, so equal lengths give equal requests.
Output create_request(u32 capacity, u32 data_length) {
  const std::vector<u8> data(data_length);
  return call(capacity, CreateTSRequest, data.data(), data_length, TS_FLAG_EXTENSION, "");
}

Output get_response(u32 capacity, const std::string& url, const std::string& request = "request") {
  // The last argument before the buffer is the time-out, here none.
  return call(capacity, GetTSReponse, request.c_str(), size32(bytes_of(request)), url.c_str(), 0);
}

TEST(VelmoTimeStamp, IsFoundByNameAndOrdinalAndGetsAnAnswer) {
  const platform::SharedLibrary library("VelmoTimeStamp");
#ifdef _WIN32
  // A program may bind to an export by number, so each ordinal has to lead to the same address as
  // its name. The first pair sets the element type, and the braces after it follow.
  for (const auto& [ordinal, name] : {std::pair{u16{1}, "CreateTSRequest"},
                                      {2, "GetTSDetail"},
                                      {3, "GetTSInfo"},
                                      {4, "GetTSReponse"},
                                      {5, "GetTimeStamp"},
                                      {6, "VerifyTSValidity"}}) {
    EXPECT_NE(library.find(ordinal), nullptr) << name;
    EXPECT_EQ(library.find(ordinal), library.find(name)) << name;
  }
#endif
  const auto get_time_stamp = reinterpret_cast<decltype(&GetTimeStamp)>(library.find("GetTimeStamp"));
  ASSERT_NE(get_time_stamp, nullptr);

  std::string received;
  LoopbackServer server([&received](Peer& peer) {
    received = peer.read_http_request();
    peer.trickle(kStamp, 2);
    // Content-Length counts the 46 characters of the request, but the client sends another line
    // break after them. Reading on until the connection closes catches it.
    received += peer.read_until_closed();
  });
  const std::string url = server.url("/tsa?x=1");
  EXPECT_THAT(call(6000, get_time_stamp, bytes_of("abc").data(), 3u, 0u, "", url.c_str(), 77u, 50000),
              FieldsAre(0u, 5u, "stamp"));
  // The handler writes to received, so the server is stopped before the test reads it.
  server.stop();
  EXPECT_EQ(received,
            "POST /tsa?x=1 HTTP/1.1\r\nContent-Type: application/octet-stream\r\nContent-Length: 46\r\n"
            "Accept: application/octet-stream\r\nUser-Agent: Transport\r\nHost: 127.0.0.1:" +
                std::to_string(server.port()) + "\r\n\r\n" + kRequestForAbc + "\r\n");
}

TEST(VelmoTimeStamp, CreatesRequestsWithinItsLimits) {
  EXPECT_THAT(call(46, create_request_from_c), FieldsAre(0u, 46u, kRequestForAbc));
  // 430 is 416 base64 characters in lines of 64, each line with its own line break: six lines of
  // 66 and a last one of 34.
  EXPECT_THAT(create_request(TS_MAX_REQUEST_TEXT, 256), FieldsAre(0u, 430u, testing::SizeIs(430)));
  // One character too few leaves the buffer alone and reports the length needed. Data that are too
  // long or empty leave the length as the caller set it.
  EXPECT_THAT(create_request(429, 256), FieldsAre(0x82060006u, 430u, kUnwritten));
  EXPECT_THAT(create_request(999, 257), FieldsAre(0x82060003u, 999u, kUnwritten));
  // GetTimeStamp refuses the same data before it sends anything.
  const std::vector<u8> tooMuch(257, 'a');
  EXPECT_THAT(call(999, GetTimeStamp, tooMuch.data(), 257u, 0u, "", "http://127.0.0.1:1/", 0u, 5),
              FieldsAre(0x82060003u, 999u, kUnwritten));
  EXPECT_THAT(create_request(999, 0), FieldsAre(0xFFFFFFFFu, 999u, kUnwritten));
  EXPECT_THAT(call(9, GetTimeStamp, nullptr, 0u, 0u, "", "", 0u, 0), FieldsAre(0xFFFFFFFFu, 9u, kUnwritten));
}

TEST(VelmoTimeStamp, HandsOutTheAnswerUpToItsFirstNulIfItFits) {
  const LoopbackServer server([](Peer& peer) {
    peer.read_through("request\r\n");
    // The s suffix keeps the NUL inside the string, so the body really has seven octets: "stamp",
    // the NUL and "x". The caller gets five, and with room for four is told that five are needed.
    peer.write("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nstamp\0x"s);
  });
  EXPECT_THAT(get_response(5, server.url("/")), FieldsAre(0u, 5u, "stamp"));
  EXPECT_THAT(get_response(4, server.url("/")), FieldsAre(0x82060006u, 5u, kUnwritten));
}

TEST(VelmoTimeStamp, ReportsEveryTransportFailureAlikeAndSendsNothingDoubtful) {
  int connections = 0;
  LoopbackServer server([&connections](Peer& peer) {
    ++connections;
    peer.read_through("request\r\n");
    peer.write("HTTP/1.1 500 Oops\r\nContent-Length: 3\r\n\r\nabc");
  });
  // The length stays at 99, so nothing but the status tells of the failure.
  const auto failure = FieldsAre(0x82060002u, 99u, kUnwritten);
  EXPECT_THAT(get_response(99, server.url("/")), failure);
  EXPECT_THAT(get_response(99, "http://127.0.0.1:" + std::to_string(support::unused_port()) + "/"), failure);
  EXPECT_THAT(get_response(99, server.url("/ HTTP/1.1\r\nX: y")), failure);
  EXPECT_THAT(get_response(99, server.url(std::string(128, '/'))), failure);
  EXPECT_THAT(get_response(99, server.url("/"), std::string(2000, 'x')), failure);
  server.stop();
  // Just the first call reached this server. The port without a listener, the URL with a line
  // break in it, the overlong path and the request too long for one message all failed without a
  // connection here.
  EXPECT_EQ(connections, 1);
}

TEST(VelmoTimeStamp, WithNoTimeOutAtAllGivesAnOpenEndedAnswerItsFiveSeconds) {
  const LoopbackServer server([](Peer& peer) {
    // Without a length the body runs until the connection closes, and this peer waits for the
    // client to close first. The pause of three seconds lies within the five, so "mp" still
    // belongs to the answer.
    peer.write("HTTP/1.0 200 OK\r\n\r\nsta");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    peer.write("mp");
    peer.read_until_closed();
  });
  EXPECT_THAT(get_response(99, server.url("/")), FieldsAre(0u, 5u, "stamp"));
}

// The longest request that GetTimeStamp builds, for 256 bytes with the extension, goes out whole.
TEST(VelmoTimeStamp, GetTimeStampSendsItsLongestRequestWhole) {
  // Made from the same 256 zero octets as the call below, this text is what the server should
  // receive.
  const Output request = create_request(TS_MAX_REQUEST_TEXT, TS_MAX_DATA);
  ASSERT_EQ(request.status, TS_OK);
  std::string received;
  LoopbackServer server([&received](Peer& peer) {
    received = peer.read_http_request();
    peer.write(kStamp);
    received += peer.read_until_closed();
  });
  const std::vector<u8> data(TS_MAX_DATA);
  const std::string url = server.url("/");
  EXPECT_THAT(
      call(99, GetTimeStamp, data.data(), u32{TS_MAX_DATA}, TS_FLAG_EXTENSION, "", url.c_str(), 0u, 50),
      FieldsAre(0u, 5u, "stamp"));
  server.stop();
  EXPECT_THAT(received, testing::AllOf(testing::HasSubstr("Content-Length: 430\r\n"),
                                       testing::EndsWith("\r\n\r\n" + request.text + "\r\n")));
}

}  // namespace
