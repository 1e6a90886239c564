// Requests 1101, 1103 and 1106: what goes over the wire, what becomes of the files, and the results.
#include <gmock/gmock.h>

#include <regex>

#include "platform/files.h"
#include "tests/cryptsvc/f_Request/fixture.h"
#include "tests/support/host.h"
#include "tests/support/loopback_server.h"

namespace cryptsvc::testing {
namespace {

using support::ServiceConnection;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What a service saw of one upload: the greeting, and each header with its payload.
struct Upload {
  std::string greeting;
  std::vector<support::RequestHeader> headers;
  std::vector<std::string> payloads;
};

// A service that takes `files` headers with their payloads and replies with `code` and a message.
support::Service taking(Upload& upload, int files, int code, const std::string& message) {
  return support::Service([&upload, files, code, message](ServiceConnection& connection) {
    upload.greeting = connection.greeting();
    for (int i = 0; i < files; ++i) {
      const std::optional<support::RequestHeader> header = connection.header();
      if (!header) return;
      upload.headers.push_back(*header);
      upload.payloads.push_back(connection.read(static_cast<size_t>(header->payload_length())));
    }
    connection.reply(code, message);
  });
}

class UploadRequests : public ::testing::Test {
 protected:
  support::TempFolder folder;
};

TEST_F(UploadRequests, SendTextSendsOneHeaderAndTheTextAndTakesTheReply) {
  Upload upload;
  support::Service service = taking(upload, 1, 0, support::gbk("已收到"));
  support::Dispatcher dispatcher(service.port());
  TClientRequestRec request = record(rcSendText, "hello, service", dispatcher.port());
  run(request);
  service.stop();

  EXPECT_EQ(request.Result, 0);
  EXPECT_EQ(message_of(request), "已收到");
  EXPECT_EQ(request.Data, nullptr);
  EXPECT_THAT(dispatcher.greetings(), ElementsAre(support::greeting_bytes(0)));
  EXPECT_EQ(upload.greeting, support::greeting_bytes(1103));
  ASSERT_EQ(upload.headers.size(), 1u);
  EXPECT_EQ(upload.headers[0].raw, "1103" + std::string(1, '\0') + support::today_text() +
                                       std::string(18, ' ') + "client-token" + std::string(50, ' ') +
                                       "00000014" + std::string(30, ' '));
  EXPECT_EQ(upload.payloads[0], "hello, service");
  FreeReturnedMem(&request);
  EXPECT_EQ(request.Message, nullptr);
}

// A reply without a text leaves no message, not an empty one; a declaration's copy of it is empty.
TEST_F(UploadRequests, AReplyWithoutTextLeavesNoMessage) {
  folder.write("SB.dbf", "DBF");
  const std::string path = folder.path("SB.dbf");
  const TUploadDeclParams declaration{1101, path.c_str(), "", 0};
  const struct {
    i32 code;
    const void* params;
  } cases[] = {{rcSendText, "text"}, {rcUploadFile, path.c_str()}, {rcUploadDeclaration, &declaration}};
  for (const auto& c : cases) {
    Upload upload;
    support::Service service = taking(upload, 1, 0, "");
    support::Dispatcher dispatcher(service.port());
    TClientRequestRec request = record(c.code, c.params, dispatcher.port());
    run(request);
    service.stop();
    EXPECT_EQ(request.Result, 0) << c.code;
    EXPECT_EQ(request.Message, nullptr) << c.code;
    if (c.code == rcUploadDeclaration) {
      ASSERT_NE(request.Data, nullptr);
      EXPECT_STREQ(static_cast<const char*>(request.Data), "");
    }
    FreeReturnedMem(&request);
  }
}

TEST_F(UploadRequests, UploadFileSendsTheFileUnderItsNameAndLeavesIt) {
  folder.write("sub/报表.dat", "declaration bytes");
  Upload upload;
  support::Service service = taking(upload, 1, 4002, "refused");
  support::Dispatcher dispatcher(service.port());
  const std::string path = folder.path("sub/报表.dat");
  TClientRequestRec request = record(rcUploadFile, path.c_str(), dispatcher.port());
  run(request);
  service.stop();

  EXPECT_EQ(request.Result, 4002);
  EXPECT_EQ(message_of(request), "refused");
  ASSERT_EQ(upload.headers.size(), 1u);
  EXPECT_EQ(upload.headers[0].code, "1106");
  EXPECT_EQ(support::utf8(upload.headers[0].name), "报表.dat");
  EXPECT_EQ(upload.headers[0].length, "00000017");
  EXPECT_EQ(upload.payloads[0], "declaration bytes");
  EXPECT_EQ(folder.read("sub/报表.dat"), "declaration bytes");
  FreeReturnedMem(&request);
}

TEST_F(UploadRequests, AnnouncesNoFileThatIsMissingOrTooLongForTheHeader) {
  // A sparse file of 100,000,000 bytes would lose its first digit in the length field.
  write_sparse(folder, "big.dat", 100'000'000);
  Upload upload;
  support::Service service = taking(upload, 1, 0, "");
  support::Dispatcher dispatcher(service.port());

  const std::string big = folder.path("big.dat");
  TClientRequestRec oversized = record(rcUploadFile, big.c_str(), dispatcher.port());
  run(oversized);
  EXPECT_EQ(oversized.Result, ERR_PARAMETER);
  EXPECT_THAT(dispatcher.greetings(), IsEmpty());

  const std::string missing = folder.path("missing.dat");
  TClientRequestRec absent = record(rcUploadFile, missing.c_str(), dispatcher.port());
  run(absent);
  EXPECT_EQ(absent.Result, ERR_SEND);
  service.stop();
  EXPECT_THAT(upload.headers, IsEmpty());

  TClientRequestRec no_text = record(rcSendText, nullptr, dispatcher.port());
  run(no_text);
  EXPECT_EQ(no_text.Result, ERR_PARAMETER);
  // A text is held to the same eight digits: the longest goes on to the connection, one byte more does not.
  for (const i32 length : {99'999'999, 100'000'000}) {
    const std::string text(static_cast<size_t>(length), 't');
    TClientRequestRec request = record(rcSendText, text.c_str(), kRefusingPort);
    run(request);
    EXPECT_EQ(request.Result, length == 99'999'999 ? ERR_CONNECT : ERR_PARAMETER) << length;
    FreeReturnedMem(&request);
  }
}

TEST_F(UploadRequests, UploadDeclarationWithoutAChainSendsTheDeclarationAndCopiesTheMessage) {
  const std::string name = std::string(41, 'd') + ".dbf";  // 45 characters
  folder.write(name, "DBF");
  Upload upload;
  support::Service service = taking(upload, 1, 0, "accepted");
  support::Dispatcher dispatcher(service.port());
  const std::string path = folder.path(name);
  const TUploadDeclParams params{77, path.c_str(), "", 0};
  TClientRequestRec request = record(rcUploadDeclaration, &params, dispatcher.port());
  run(request);
  service.stop();

  EXPECT_EQ(request.Result, 0);
  ASSERT_NE(request.Data, nullptr);
  EXPECT_STREQ(static_cast<const char*>(request.Data), "accepted");
  EXPECT_EQ(upload.greeting, support::greeting_bytes(1101));
  ASSERT_EQ(upload.headers.size(), 1u);
  EXPECT_EQ(upload.headers[0].code, "0077");
  EXPECT_EQ(upload.headers[0].flags, 0);
  EXPECT_EQ(upload.headers[0].name, name);
  EXPECT_EQ(upload.payloads[0], "DBF");
  EXPECT_THAT(folder.list(""), ElementsAre(name));
  FreeReturnedMem(&request);
  EXPECT_EQ(request.Data, nullptr);

  const std::string longer = folder.path("x" + name);
  const TUploadDeclParams too_long{77, longer.c_str(), "", 0};
  TClientRequestRec refused = record(rcUploadDeclaration, &too_long, dispatcher.port());
  run(refused);
  EXPECT_EQ(refused.Result, ERR_PARAMETER);
  EXPECT_EQ(message_of(refused), "申报文件名[x" + name + "]长度不能大于45字节，请求失败！");
  EXPECT_EQ(dispatcher.greetings().size(), 1u);
  FreeReturnedMem(&refused);
}

TEST_F(UploadRequests, UploadDeclarationSendsTheChainsContainerAndTheSideFilesStayBeside) {
  const Keys keys(folder);
  folder.write("decl/SB.dbf", "the declaration");
  std::string stamp_request;
  support::LoopbackServer time_stamps([&stamp_request](support::Peer& peer) {
    stamp_request = peer.read_http_request();
    peer.write("HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\nTIME-STAMP-TOKEN");
  });
  Upload upload;
  support::Service service = taking(upload, 2, 0, "");
  support::Dispatcher dispatcher(service.port());

  TCipherNode second = keys.client_node();
  TCipherNode first = keys.client_node(KVRA_NODE_SIDE_FILES);
  first.Next = &second;
  const std::string path = folder.path("decl/SB.dbf");
  const std::string url = time_stamps.url("/tsa");
  const TUploadDeclParams params{1101, path.c_str(), url.c_str(), 0};
  TClientRequestRec request = record(rcUploadDeclaration, &params, dispatcher.port());
  request.CipherChain = &first;
  run(request);
  service.stop();

  ASSERT_EQ(request.Result, 0) << message_of(request);
  EXPECT_STREQ(static_cast<const char*>(request.Data), "");
  ASSERT_EQ(upload.headers.size(), 2u);
  EXPECT_EQ(upload.headers[0].code, "1101");
  EXPECT_EQ(upload.headers[0].flags, 11);
  EXPECT_EQ(upload.headers[0].name, "SB.dbf");
  // The service opens the second node's container, and finds the first's in it, and the declaration in that.
  EXPECT_EQ(keys.open_on_host(keys.open_on_host(upload.payloads[0])), "the declaration");
  EXPECT_EQ(upload.headers[1].flags, 0);
  EXPECT_EQ(upload.headers[1].name, "SB.dbf.pem");
  EXPECT_EQ(upload.payloads[1], "TIME-STAMP-TOKEN");
  EXPECT_THAT(folder.list("decl"),
              ElementsAre("SB.dbf", "SB.dbf.dj", "SB.dbf.env", "SB.dbf.pem", "SB.dbf.sig"));
  // The time stamp was asked for with the request's extension, which its DER ends in.
  time_stamps.stop();
  folder.write("stamp.b64", stamp_request.substr(stamp_request.find("\r\n\r\n") + 4));
  EXPECT_EQ(
      support::run_on_host(
          folder,
          "python3 -c 'import base64; print(base64.b64decode(open(\"stamp.b64\").read())[-19:].hex())'"),
      "3011300f06072a811c01c537a2010100040100\n");
  EXPECT_EQ(folder.read("decl/SB.dbf"), "the declaration");
  FreeReturnedMem(&request);
}

// Only the first node makes the side files; a chain without them announces a container and nothing after it.
// A refused declaration gets the service's code and message, and no copy of it.
TEST_F(UploadRequests, UploadDeclarationMakesSideFilesOnlyAtTheFirstNodesWord) {
  const Keys keys(folder);
  folder.write("decl/SB.dbf", "the declaration");
  Upload upload;
  support::Service service = taking(upload, 1, 4002, support::gbk("拒收"));
  support::Dispatcher dispatcher(service.port());
  TCipherNode second = keys.client_node(KVRA_NODE_SIDE_FILES);
  TCipherNode first = keys.client_node(KVRA_FLAG_CHECK_PEER);
  first.Next = &second;
  const std::string path = folder.path("decl/SB.dbf");
  const TUploadDeclParams params{1101, path.c_str(), "", 0};
  TClientRequestRec request = record(rcUploadDeclaration, &params, dispatcher.port());
  request.CipherChain = &first;
  run(request);
  service.stop();

  EXPECT_EQ(request.Result, 4002);
  EXPECT_EQ(message_of(request), "拒收");
  EXPECT_EQ(request.Data, nullptr);
  ASSERT_EQ(upload.headers.size(), 1u);
  EXPECT_EQ(upload.headers[0].flags, 2);
  EXPECT_EQ(upload.headers[0].length, std::string(8 - std::to_string(upload.payloads[0].size()).size(), '0') +
                                          std::to_string(upload.payloads[0].size()));
  EXPECT_EQ(keys.open_on_host(keys.open_on_host(upload.payloads[0])), "the declaration");
  EXPECT_THAT(folder.list("decl"), ElementsAre("SB.dbf"));
  FreeReturnedMem(&request);
}

TEST_F(UploadRequests, UploadDeclarationLeavesTheContainerThatItCouldNotSend) {
  const Keys keys(folder);
  folder.write("decl/SB.dbf", "the declaration");
  const TCipherNode node = keys.client_node();
  const std::string path = folder.path("decl/SB.dbf");
  const TUploadDeclParams params{1101, path.c_str(), "", 0};
  TClientRequestRec request = record(rcUploadDeclaration, &params, kRefusingPort);
  request.CipherChain = &node;
  run(request);

  EXPECT_EQ(request.Result, ERR_CONNECT);
  const std::vector<std::string> files = folder.list("decl");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], "SB.dbf");
  // "tmp_", the worker thread's number, "_", the time of day as hhnnss and the node's number.
  EXPECT_TRUE(std::regex_match(files[1], std::regex("tmp_[0-9]+_[0-2][0-9][0-5][0-9][0-5][0-9]1")))
      << files[1];
  EXPECT_EQ(keys.open_on_host(folder.read("decl/" + files[1])), "the declaration");
  FreeReturnedMem(&request);
}

TEST_F(UploadRequests, UploadDeclarationEndsBeforeConnectingWhenTheTimeStampFails) {
  const Keys keys(folder);
  folder.write("decl/SB.dbf", "the declaration");
  folder.write("decl/SB.dbf.pem", "a stamp of an earlier upload");
  Upload upload;
  support::Service service = taking(upload, 2, 0, "");
  support::Dispatcher dispatcher(service.port());
  const TCipherNode node = keys.client_node(KVRA_NODE_SIDE_FILES);
  const std::string path = folder.path("decl/SB.dbf");
  const std::string url = "http://127.0.0.1:" + std::to_string(support::unused_port()) + "/";
  const TUploadDeclParams params{1101, path.c_str(), url.c_str(), 0};
  TClientRequestRec request = record(rcUploadDeclaration, &params, dispatcher.port());
  request.CipherChain = &node;
  run(request);
  service.stop();

  EXPECT_NE(request.Result, 0);
  EXPECT_NE(request.Result, ERR_CONNECT);
  EXPECT_THAT(dispatcher.greetings(), IsEmpty());
  EXPECT_THAT(folder.list("decl"), ElementsAre("SB.dbf"));
  FreeReturnedMem(&request);
}

// An envelope that cannot take the place of its side file, which a folder holds, ends the upload before it
// connects, as the other side files do.
TEST_F(UploadRequests, UploadDeclarationEndsBeforeConnectingWhenASideFileCannotTakeItsPlace) {
  const Keys keys(folder);
  folder.write("decl/SB.dbf", "the declaration");
  folder.write("decl/SB.dbf.env/inside", "stays");
  support::LoopbackServer time_stamps([](support::Peer& peer) {
    peer.read_http_request();
    peer.write("HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\nTIME-STAMP-TOKEN");
  });
  Upload upload;
  support::Service service = taking(upload, 2, 0, "");
  support::Dispatcher dispatcher(service.port());
  const TCipherNode node = keys.client_node(KVRA_NODE_SIDE_FILES);
  const std::string path = folder.path("decl/SB.dbf");
  const std::string url = time_stamps.url("/tsa");
  const TUploadDeclParams params{1101, path.c_str(), url.c_str(), 0};
  TClientRequestRec request = record(rcUploadDeclaration, &params, dispatcher.port());
  request.CipherChain = &node;
  run(request);
  service.stop();

  EXPECT_EQ(request.Result, ERR_WRITE_FILE);
  EXPECT_THAT(dispatcher.greetings(), IsEmpty());
  EXPECT_EQ(folder.read("decl/SB.dbf.env/inside"), "stays");
  FreeReturnedMem(&request);
}

}  // namespace
}  // namespace cryptsvc::testing
