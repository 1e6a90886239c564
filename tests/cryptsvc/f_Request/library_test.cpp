// The shipped library's request client, seen as an integrator sees it: found by name and ordinal, and posting
// its progress and completion to a window.
#include <Kvracrpt.h>

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "platform/shared_library.h"
#include "tests/support/message_sink.h"
#include "tests/support/request_peers.h"
#include "tests/support/temp_folder.h"

extern "C" int request_record_from_c(TClientRequestRec* request, const char* text);

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

TEST(KvracrptRequests, AreFoundByNameAndOrdinal) {
  const platform::SharedLibrary library("Kvracrpt");
  for (const auto& [ordinal, name] : {std::pair{u16{18}, "CancelRequest"},
                                      {19, "FreeProcessInfoMem"},
                                      {20, "FreeReturnedMem"},
                                      {21, "ClientRequest"}}) {
    EXPECT_NE(library.find(name), nullptr) << name;
#ifdef _WIN32
    EXPECT_EQ(library.find(ordinal), library.find(name)) << name;
#endif
  }
}

// Callers and the service know these numbers as numbers: a caller written against them must find them here.
TEST(KvracrptRequests, NameTheNumbersThatCallersAndTheServiceUse) {
  const std::pair<long long, long long> numbers[] = {
      {rcUploadDeclaration, 1101},
      {rcReceiveFeedback, 1102},
      {rcSendText, 1103},
      {rcReceiveByPeriod, 1104},
      {rcUploadFeedback, 1105},
      {rcUploadFile, 1106},
      {rcAcknowledge, 4001},
      {csRunning, 2000},
      {csCancelAcknowledged, 2001},
      {csCancelRequested, 2009},
      {pkSocks5, 1080},
      {pkHttpConnect, 8080},
      {KVRA_RESULT_RUNNING, -1},
      {KVRA_RESULT_GAVE_UP, -2},
      {KVRA_RESULT_CANCELLED, -3},
      {ERR_CONNECTION_BROKEN, 0x77781001},
      {ERR_CONNECT, 0x77781002},
      {ERR_SEND, 0x77781003},
      {ERR_RECEIVE, 0x77781004},
      {ERR_ITEM_DATA_MISSING, 0x77781005},
      {ERR_ITEM_TOKEN_MISSING, 0x77781006},
      {ERR_PARAMETER, 0x77791001},
      {ERR_OUT_OF_MEMORY, 0x77791002},
      {ERR_KEY_STORE_FILE_MISSING, 0x77770003},
      {KVRA_NODE_SIDE_FILES, 2},
      {KVRA_UPLOAD_FOLDER, 0},
      {KVRA_UPLOAD_LIST, 1},
  };
  for (size_t i = 0; i < std::size(numbers); ++i)
    EXPECT_EQ(numbers[i].first, numbers[i].second) << "row " << i;
}

TEST(KvracrptRequests, PostProgressAndCompletionToTheCallersWindow) {
  support::TempFolder folder;
  support::Service service([](support::ServiceConnection& connection) {
    connection.greeting();
    connection.header();
    connection.read(63);
    connection.send_file("one.txt", "first", 1, "T");
    connection.send_file("two.txt", "second", 0, "T");
  });
  support::Dispatcher dispatcher(service.port());
  support::MessageSink window;
  const std::string output = folder.path("out");
  const TFeedbackQuery query{"1", nullptr, 45351.0, output.c_str()};
  TClientRequestRec request{};
  request.Code = rcReceiveFeedback;
  request.Params = const_cast<TFeedbackQuery*>(&query);
  request.ServerAddr = "127.0.0.1";
  request.ServerPort = dispatcher.port();
  request.CancelState = csRunning;
  request.Token = "integrator";
  request.Wnd = window.window();
  request.Msg = 0x0400 + 7;
  request.Async = 1;
  ClientRequest(0, &request, nullptr);

  std::vector<std::string> seen;
  for (const support::MessageSink::Message& message : window.take_until_completion(20s)) {
    EXPECT_EQ(message.message, 0x0407u);
    if (message.wparam == 0) {
      EXPECT_EQ(message.lparam, reinterpret_cast<std::intptr_t>(&request));
      seen.push_back("completed");
    } else {
      auto* const info = reinterpret_cast<TProcessInfo*>(message.wparam);
      seen.push_back(support::utf8(info->Text));
      EXPECT_EQ(FreeProcessInfoMem(info), 1);
    }
  }
  service.stop();
  EXPECT_THAT(seen, ElementsAre("接收文件[one.txt] ...", "接收文件[two.txt] ...", "completed"));
  EXPECT_EQ(std::atomic_ref<int32_t>(request.Result).load(), 0);
  EXPECT_EQ(folder.read("out/T/two.txt"), "second");
  ASSERT_NE(request.Data, nullptr);
  EXPECT_EQ(FreeReturnedMem(&request), 1);
  EXPECT_EQ(request.Data, nullptr);
}

TEST(KvracrptRequests, TakeARecordFilledInC) {
  support::Service service([](support::ServiceConnection& connection) {
    connection.greeting();
    const std::optional<support::RequestHeader> header = connection.header();
    if (header) connection.read(static_cast<size_t>(header->payload_length()));
    connection.reply(5, "");
  });
  support::Dispatcher dispatcher(service.port());
  TClientRequestRec request{};
  request.ServerAddr = "127.0.0.1";
  request.ServerPort = dispatcher.port();
  EXPECT_EQ(request_record_from_c(&request, "from C"), -1);
  for (int waited = 0; std::atomic_ref<int32_t>(request.Result).load() == -1 && waited < 2000; ++waited)
    std::this_thread::sleep_for(10ms);
  service.stop();
  EXPECT_EQ(std::atomic_ref<int32_t>(request.Result).load(), 5);
  FreeReturnedMem(&request);
}

}  // namespace
