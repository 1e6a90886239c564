// The exports that hand a file to the time-stamp client and to the encoder.

#include <Kvracrpt.h>

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "platform/types.h"

#include "tests/support/file_access.h"
#include "tests/support/host.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::string_literals;
using support::LoopbackServer;
using support::TempFolder;

std::string answer(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A reader of the request's DER of its own, from the body that the service received: `request` lists the
// request's elements as (tag, start of content, end).
constexpr char kRequestReader[] = R"(python3 - <<'EOF'
import base64, sys
der = base64.b64decode(open('body', 'rb').read())
def element(at):
    tag, length, at = der[at], der[at + 1], at + 2
    if length & 0x80:
        count = length & 0x7F
        length, at = int.from_bytes(der[at:at + count], 'big'), at + count
    return tag, at, at + length
def children(start, end):
    while start < end:
        child = element(start)
        yield child
        start = child[2]
tag, start, end = element(0)
assert tag == 0x30 and end == len(der)
request = list(children(start, end))
)";

// What the service is asked to stamp: the content of the OCTET STRING inside [0] of the ContentInfo, the
// request's second element.
constexpr char kStampedContent[] = R"(tag, start, end = request[1]
assert tag == 0x30
tag, start, end = list(children(start, end))[1]
assert tag == 0xA0
tag, start, end = next(children(start, end))
assert tag == 0x04
sys.stdout.buffer.write(der[start:end])
EOF)";

TEST(KVRA_GetTimeStamp, StampsThePemTextOfTheFilesDigestAndKeepsAnAnswerOfMoreThanTenBytes) {
  const TempFolder folder;
  folder.write("declaration.dat", "abc");
  std::string request;
  const LoopbackServer server(support::answering(answer("0123456789A"), &request));
  ASSERT_EQ(KVRA_GetTimeStamp(server.url("/tsa").c_str(), 0, 0, nullptr,
                              folder.path("declaration.dat").c_str(), folder.path("declaration.pem").c_str()),
            0);
  EXPECT_EQ(folder.read("declaration.pem"), "0123456789A");
  EXPECT_THAT(request, testing::StartsWith("POST /tsa HTTP/1.1\r\n"));
  EXPECT_EQ(folder.list(""), (std::vector<std::string>{"declaration.dat", "declaration.pem"}));

  // The PEM text of the SHA-256 digest of "abc", the published test vector.
  const size_t body = request.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  folder.write("body", request.substr(body + 4));
  EXPECT_EQ(support::run_on_host(folder, std::string(kRequestReader) + kStampedContent),
            "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=\r\n");
}

// The request's third element, its extensions, in hexadecimal.
constexpr char kExtensions[] = R"(assert len(request) == 3
tag, start, end = request[2]
print(der[start - 2:end].hex())
EOF)";

// Bit 0 of the flags, and no other, asks for the request's one extension; the marker changes nothing.
TEST(KVRA_GetTimeStamp, HandsTheFlagsOnToTheRequest) {
  const TempFolder folder;
  folder.write("declaration.dat", "abc");
  const std::string extension = "3011300f06072a811c01c537a2010100040100\n", none = "3000\n";
  const struct {
    u32 flags;
    const char* marker;
    std::string extensions;
  } cases[] = {
      {0, nullptr, none}, {1, nullptr, extension}, {2, "x", none}, {3, "x", extension}, {1, "", extension}};
  for (const auto& [flags, marker, extensions] : cases) {
    std::string request;
    const LoopbackServer server(support::answering(answer("0123456789A"), &request));
    ASSERT_EQ(
        KVRA_GetTimeStamp(server.url("/").c_str(), 0, flags, marker, folder.path("declaration.dat").c_str(),
                          folder.path("declaration.pem").c_str()),
        0);
    folder.write("body", request.substr(request.find("\r\n\r\n") + 4));
    EXPECT_EQ(support::run_on_host(folder, std::string(kRequestReader) + kExtensions), extensions) << flags;
  }
}

// The answer buffer holds the largest answer that the time-stamp client takes: 5,120 bytes with the header.
TEST(KVRA_GetTimeStamp, KeepsTheLargestAnswerWhole) {
  const TempFolder folder;
  folder.write("declaration.dat", "abc");
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5079\r\n\r\n";
  const std::string body(5120 - head.size(), 'B');
  ASSERT_EQ(body.size(), 5079u);
  const LoopbackServer server(support::answering(head + body));
  ASSERT_EQ(KVRA_GetTimeStamp(server.url("/").c_str(), 0, 0, nullptr, folder.path("declaration.dat").c_str(),
                              folder.path("declaration.pem").c_str()),
            0);
  EXPECT_EQ(folder.read("declaration.pem"), body);
  const LoopbackServer again(support::answering(answer("0123456789A")));
  EXPECT_EQ(KVRA_GetTimeStamp(again.url("/").c_str(), 0, 0, nullptr, folder.path("declaration.dat").c_str(),
                              folder.path("no folder\\declaration.pem").c_str()),
            ERR_WRITE_FILE);
  EXPECT_EQ(folder.list(""), (std::vector<std::string>{"declaration.dat", "declaration.pem"}));
}

// The call sets the time-stamp client no limit: an answer without a length that pauses for longer than the
// client's silence of five seconds is waited for until the service closes it. With any limit it would end
// at the pause, cut.
TEST(KVRA_GetTimeStamp, WaitsForTheServiceWithoutALimit) {
  const TempFolder folder;
  folder.write("declaration.dat", "abc");
  const LoopbackServer server([](support::Peer& peer) {
    peer.read_http_request();
    peer.write("HTTP/1.1 200 OK\r\n\r\n0123456789");
    std::this_thread::sleep_for(std::chrono::milliseconds(6500));
    peer.write("ABCDEF");
  });
  ASSERT_EQ(KVRA_GetTimeStamp(server.url("/").c_str(), 0, 0, "", folder.path("declaration.dat").c_str(),
                              folder.path("declaration.pem").c_str()),
            0);
  EXPECT_EQ(folder.read("declaration.pem"), "0123456789ABCDEF");
}

TEST(KVRA_GetTimeStamp, RefusesAShortAnswerAndLeavesNoWorkFile) {
  const TempFolder folder;
  folder.write("declaration.dat", "abc");
  const LoopbackServer server(support::answering(answer("0123456789")));
  EXPECT_EQ(KVRA_GetTimeStamp(server.url("/").c_str(), 0, 0, "", folder.path("declaration.dat").c_str(),
                              folder.path("declaration.pem").c_str()),
            ERR_TS_REPLY_TOO_SHORT);
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(support::unused_port()) + "/";
  EXPECT_EQ(
      static_cast<u32>(KVRA_GetTimeStamp(nowhere.c_str(), 0, 0, "", folder.path("declaration.dat").c_str(),
                                         folder.path("declaration.pem").c_str())),
      0x82060002u);
  EXPECT_EQ(KVRA_GetTimeStamp(nowhere.c_str(), 0, 0, "", folder.path("none").c_str(),
                              folder.path("declaration.pem").c_str()),
            ERR_READ_FILE);
  EXPECT_EQ(folder.list(""), (std::vector<std::string>{"declaration.dat"}));

  // A file of the work file's name that the digest never wrote is not the call's to delete.
  folder.write("none__tmp.qmr", "someone's");
  EXPECT_EQ(KVRA_GetTimeStamp(nowhere.c_str(), 0, 0, "", folder.path("none").c_str(),
                              folder.path("declaration.pem").c_str()),
            ERR_READ_FILE);
  EXPECT_EQ(folder.read("none__tmp.qmr"), "someone's");
}

// An output named as the work file would go with it at the end: it is refused as one that cannot be written,
// before anything is written or sent. The work file is gone after a digest that could not write it whole.
TEST(KVRA_GetTimeStamp, RefusesTheWorkFileAsItsOutputAndLeavesNoWorkFileOfAFailedDigest) {
  const TempFolder folder;
  folder.write("declaration.dat", "abc");
  const support::LinkToItself here(folder, "here");
  const std::vector<std::string> before = folder.list("");
  std::string request;
  const LoopbackServer server(support::answering(answer("0123456789A"), &request));
  const std::string input = folder.path("declaration.dat");
  std::vector<std::string> outputs;
  for (const char* output :
       {"declaration.dat__tmp.qmr", "DECLARATION.DAT__TMP.QMR", "here/declaration.dat__tmp.qmr"})
    outputs.push_back(folder.path(output));
#ifdef _WIN32
  outputs.push_back("\\\\?\\" + folder.path("declaration.dat__tmp.qmr"));
  // The name that the work file gets once it is written.
  outputs.push_back(folder.path(support::short_name_of_a_new(folder, "declaration.dat__tmp.qmr")));
#endif
  for (const std::string& output : outputs) {
    EXPECT_EQ(KVRA_GetTimeStamp(server.url("/").c_str(), 0, 0, nullptr, input.c_str(), output.c_str()),
              ERR_WRITE_FILE)
        << output;
    EXPECT_EQ(folder.list(""), before) << output;
  }
  // Before the input is read.
  EXPECT_EQ(KVRA_GetTimeStamp(server.url("/").c_str(), 0, 0, nullptr, folder.path("none").c_str(),
                              folder.path("NONE__tmp.qmr").c_str()),
            ERR_WRITE_FILE);
  EXPECT_EQ(request, "");
#ifndef _WIN32
  // The digest's PEM text has 46 bytes; ten of them are written, and none of nothing.
  for (const u64 limit : {u64{10}, u64{0}}) {
    EXPECT_EQ(support::with_file_size_limit(limit,
                                            [&] {
                                              return KVRA_GetTimeStamp(
                                                  server.url("/").c_str(), 0, 0, nullptr, input.c_str(),
                                                  folder.path("declaration.pem").c_str());
                                            }),
              ERR_WRITE_FILE)
        << limit;
    EXPECT_EQ(folder.list(""), before) << limit;
  }
#endif
}

TEST(KVRA_Encode_TeskFile, EncodesFiveFilesAndNeedsThemAll) {
  const TempFolder folder;
  for (const char* name : {"1", "2", "3", "4", "5"}) folder.write(name, name + "x"s);
  folder.write("empty", "");
  const auto in = [&](const char* name) { return folder.path(name); };
  ASSERT_EQ(KVRA_Encode_TeskFile(in("1").c_str(), in("2").c_str(), in("empty").c_str(), in("4").c_str(),
                                 in("5").c_str(), in("out").c_str()),
            0);
  EXPECT_EQ(folder.read("out"),
            "\2\0\0\0"
            "1x"
            "\2\0\0\0"
            "2x"
            "\0\0\0\0"
            "\2\0\0\0"
            "4x"
            "\2\0\0\0"
            "5x"s);
  EXPECT_EQ(KVRA_Encode_TeskFile(in("1").c_str(), in("2").c_str(), in("3").c_str(), nullptr, in("5").c_str(),
                                 in("out2").c_str()),
            ERR_ENCODE_INPUT_MISSING);
  EXPECT_EQ(KVRA_Encode_TeskFile(in("1").c_str(), in("2").c_str(), in("3").c_str(), in("4").c_str(),
                                 in("none").c_str(), in("out2").c_str()),
            ERR_ENCODE_INPUT_MISSING);
  EXPECT_EQ(KVRA_Encode_TeskFile(in("1").c_str(), in("2").c_str(), in("3").c_str(), in("4").c_str(),
                                 in("5").c_str(), in("no folder\\out").c_str()),
            ERR_WRITE_ENCODED);
  EXPECT_EQ(folder.read("out2"), "(missing)");
}

}  // namespace
