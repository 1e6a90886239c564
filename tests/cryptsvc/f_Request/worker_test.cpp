// The worker thread and the caller's side of it: both modes, messages, cancelling, giving up, and many
// requests at once.
#include <gmock/gmock.h>

#include <atomic>
#include <set>
#include <thread>

#include "tests/cryptsvc/f_Request/fixture.h"

namespace cryptsvc::testing {
namespace {

using support::ServiceConnection;

// A service of 1103 that answers each text with its length.
support::Service echoing_lengths() {
  return support::Service([](ServiceConnection& connection) {
    connection.greeting();
    const std::optional<support::RequestHeader> header = connection.header();
    if (!header) return;
    const std::string text = connection.read(static_cast<size_t>(header->payload_length()));
    connection.reply(static_cast<int>(text.size()), text);
  });
}

TEST(RequestWorker, AnAsynchronousRequestReturnsAtOnceAndEndsWithOneCompletionMessage) {
  support::Service service = echoing_lengths();
  support::Dispatcher dispatcher(service.port());
  support::MessageSink sink;
  TClientRequestRec request = record(rcSendText, "four", dispatcher.port());
  request.Async = 0xFF;
  request.Wnd = sink.window();
  run(request);
  EXPECT_EQ(request.Async, 1);

  const std::vector<support::MessageSink::Message> messages = sink.take_until_completion(10s);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, 0x8001u);
  EXPECT_EQ(messages[0].wparam, 0u);
  EXPECT_EQ(messages[0].lparam, reinterpret_cast<std::intptr_t>(&request));
  EXPECT_EQ(std::atomic_ref<i32>(request.Result).load(), 4);
  EXPECT_EQ(message_of(request), "four");
  std::this_thread::sleep_for(50ms);
  EXPECT_THAT(sink.take(), ::testing::IsEmpty());
  FreeReturnedMem(&request);
}

int idle_calls = 0;
void KVRA_CALL count_idle_call() { ++idle_calls; }

TEST(RequestWorker, TheSynchronousWaitGivesUpAfterItsTicksAndTheWorkerStillEnds) {
  std::atomic<bool> release{false};
  support::Service silent([&](ServiceConnection& connection) {
    connection.greeting();
    connection.header();
    while (!release) std::this_thread::sleep_for(5ms);
  });
  support::Dispatcher dispatcher(silent.port());
  TClientRequestRec request = record(rcSendText, "anyone?", dispatcher.port());
  request.WaitTicks = 1;
  // The replies could take an hour: the give-up comes at the second check, 12 beats in.
  Limits patient = kQuick;
  patient.reply = 3600s;
  const auto start = std::chrono::steady_clock::now();
  idle_calls = 0;
  run(request, patient, count_idle_call);
  const auto took = std::chrono::steady_clock::now() - start;
  release = true;
  silent.stop();

  EXPECT_EQ(request.Result, KVRA_RESULT_GAVE_UP);
  EXPECT_EQ(idle_calls, 12);
  // The beats are counted above; a wait for the replies would outlast the test's own time limit.
  EXPECT_GE(took, 12 * patient.beat);
}

TEST(RequestWorker, TheGiveUpAlsoEndsAProxyThatNeverAnswers) {
  support::LoopbackServer mute([](support::Peer& peer) { peer.read(1 << 20); });
  const TProxyRec proxy{pkHttpConnect, "127.0.0.1", mute.port(), nullptr, nullptr};
  TClientRequestRec request = record(rcSendText, "x", support::unused_port());
  request.Proxy = &proxy;
  request.WaitTicks = 2;
  run(request);
  EXPECT_EQ(request.Result, KVRA_RESULT_GAVE_UP);
  FreeReturnedMem(&request);
}

TEST(RequestWorker, TheGiveUpAlsoEndsAConnectThatHangs) {
  // A listener that accepts nothing, and whose queue is full, lets every further connect hang.
  platform::Socket listener;
  ASSERT_EQ(listener.start(platform::WinSockVersion::k2_2), 0);
  const u16 port = listener.listen_on_loopback(0).value();
  std::vector<platform::Socket> queued(4);
  for (platform::Socket& waiting : queued) {
    ASSERT_EQ(waiting.start(platform::WinSockVersion::k2_2), 0);
    ASSERT_TRUE(waiting.start_connect(*wire::parse_dotted("127.0.0.1"), port));
  }
  TClientRequestRec request = record(rcSendText, "x", port);
  request.WaitTicks = 1;
  const auto start = std::chrono::steady_clock::now();
  run(request);
  EXPECT_EQ(request.Result, KVRA_RESULT_GAVE_UP);
  // It was the connect that ended, not a wait for the dispatcher's answer.
  EXPECT_EQ(message_of(request), "无法连接到指定的服务器");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 12 * kQuick.beat + 1s);
  FreeReturnedMem(&request);
}

// The idle procedure of the cancelled download.
TClientRequestRec cancelled_request;
std::atomic<bool>* first_file_sent = nullptr;
int cancelled = -1;
void KVRA_CALL cancel_after_the_first_file() {
  if (*first_file_sent && cancelled < 0) cancelled = CancelRequest(&cancelled_request);
}

TEST(RequestWorker, CancellingADownloadStopsItBetweenTwoFiles) {
  std::atomic<bool> first_sent{false};
  std::atomic<TClientRequestRec*> watched{nullptr};
  support::Service service([&](ServiceConnection& connection) {
    connection.greeting();
    connection.header();
    connection.read(39);
    connection.send_file("one.dbf", "one", 1);
    first_sent = true;
    connection.header();  // its acknowledgement
    // The idle procedure asks for the cancellation at a beat of its own; once it has, the worker finds it
    // after the next file, however slowly the machine runs.
    for (const auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(5ms)) {
      const TClientRequestRec* request = watched.load();
      if (request && std::atomic_ref<const i32>(request->CancelState).load() != csRunning) break;
    }
    connection.send_file("two.dbf", "two", 1);
    connection.header();
    connection.send_file("three.dbf", "three", 0);
    connection.header();
  });
  support::Dispatcher dispatcher(service.port());
  support::TempFolder folder;
  const std::string output = folder.path("out");
  const TPeriodQuery params{1104, 0, 45351.0, 45352.0, 'K', output.c_str()};
  cancelled_request = record(rcReceiveByPeriod, &params, dispatcher.port());
  TClientRequestRec& request = cancelled_request;
  watched = &request;
  first_file_sent = &first_sent;
  cancelled = -1;
  run(request, kQuick, cancel_after_the_first_file);
  service.stop();
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(request.Result, KVRA_RESULT_CANCELLED);
  EXPECT_EQ(request.CancelState, csCancelAcknowledged);
  EXPECT_FALSE(items_of(static_cast<TResultItem*>(request.Data)).empty());
  EXPECT_EQ(folder.read("out/one.dbf"), "one");
  EXPECT_EQ(folder.read("out/three.dbf"), "(missing)");
  FreeReturnedMem(&request);
}

// Without a worker, nothing but the caller touches the record: what CancelRequest makes of each state.
TEST(RequestWorker, CancelRequestAnswersByTheCancelStateItFinds) {
  Limits brief = kQuick;
  brief.cancel = 300ms;
  const struct {
    i32 state;
    bool through_the_export;  // else with a short wait for the acknowledgement
    bool result;
    i32 state_after;
  } cases[] = {
      {0, true, false, 0},
      {1999, true, false, 1999},
      {2002, true, false, 2002},
      // Acknowledged already: true, and the acknowledgement stays.
      {2001, true, true, 2001},
      // Asked for and never seen: false, and it stays asked for.
      {2000, false, false, 2009},
      {2009, false, false, 2009},
  };
  for (const auto& c : cases) {
    TClientRequestRec request{};
    request.CancelState = c.state;
    request.Result = 0;
    const bool answer = c.through_the_export ? CancelRequest(&request) != 0 : cancel_request(&request, brief);
    EXPECT_EQ(answer, c.result) << c.state;
    EXPECT_EQ(request.CancelState, c.state_after) << c.state;
  }
}

TEST(RequestWorker, WaitsAsLongAsTheProtocolSays) {
  const Limits limits;
  EXPECT_EQ(limits.reply, 30s);
  EXPECT_EQ(limits.file, 900s);
  EXPECT_EQ(limits.beat, 200ms);
  EXPECT_EQ(limits.cancel, 60s);
}

// The progress messages of a period download of one file, with the window and message number given.
std::vector<std::string> progress_with(void* window, u32 message, support::MessageSink& sink) {
  support::Service service([](ServiceConnection& connection) {
    connection.greeting();
    connection.header();
    connection.read(39);
    connection.send_file("one.dbf", "one", 0);
    connection.header();
  });
  support::Dispatcher dispatcher(service.port());
  support::TempFolder folder;
  const std::string output = folder.path("out");
  const TPeriodQuery params{1104, 0, 45351.0, 45352.0, 'K', output.c_str()};
  TClientRequestRec request = record(rcReceiveByPeriod, &params, dispatcher.port());
  request.Wnd = window;
  request.Msg = message;
  run(request);
  service.stop();
  EXPECT_EQ(request.Result, 0);
  FreeReturnedMem(&request);
  std::vector<std::string> seen;
  for (const support::MessageSink::Message& posted : sink.take()) {
    seen.push_back(std::to_string(posted.message) + " " +
                   support::utf8(reinterpret_cast<TProcessInfo*>(posted.wparam)->Text));
    FreeProcessInfoMem(reinterpret_cast<TProcessInfo*>(posted.wparam));
  }
  return seen;
}

TEST(RequestWorker, PostsProgressOnlyToAWindowAndAMessageNumberOfOneAndMore) {
  support::MessageSink sink;
#ifdef _WIN32
  // Windows posts no message 1, the creation of a window, whose parameter is a pointer.
  constexpr u32 kLowest = 2;
#else
  constexpr u32 kLowest = 1;
#endif
  EXPECT_THAT(progress_with(sink.window(), kLowest, sink),
              ::testing::ElementsAre(std::to_string(kLowest) + " 接收文件[one.dbf] ..."));
  EXPECT_THAT(progress_with(sink.window(), 0, sink), ::testing::IsEmpty());
  // A message number is compared as a signed one.
  EXPECT_THAT(progress_with(sink.window(), 0x80000000u, sink), ::testing::IsEmpty());
  EXPECT_THAT(progress_with(nullptr, 0x8001, sink), ::testing::IsEmpty());
  // So is a window handle, which no window has below 1.
  EXPECT_THAT(progress_with(reinterpret_cast<void*>(std::intptr_t{-1}), 0x8001, sink), ::testing::IsEmpty());
}

// A record that served a request before may still hold the blocks handed out then, which are the caller's
// now.
TEST(RequestWorker, ANewRequestOnARecordClearsMessageAndDataWithoutFreeingThem) {
  support::Service service = echoing_lengths();
  support::Dispatcher dispatcher(service.port());
  std::string callers_own(16, 'c');
  TClientRequestRec request = record(rcSendText, "four", dispatcher.port());
  request.Message = callers_own.data() + 8;
  request.Data = callers_own.data() + 8;
  run(request);
  service.stop();
  EXPECT_EQ(request.Result, 4);
  EXPECT_EQ(message_of(request), "four");
  EXPECT_EQ(request.Data, nullptr);
  EXPECT_EQ(callers_own, std::string(16, 'c'));
  FreeReturnedMem(&request);
}

TEST(RequestWorker, ACancelledAsynchronousRequestPostsNoCompletion) {
  std::atomic<bool> release{false};
  support::Service slow([&](ServiceConnection& connection) {
    connection.greeting();
    connection.header();
    while (!release) std::this_thread::sleep_for(5ms);
    connection.reply(0);
  });
  support::Dispatcher dispatcher(slow.port());
  support::MessageSink sink;
  TClientRequestRec request = record(rcSendText, "x", dispatcher.port());
  request.Async = 1;
  request.Wnd = sink.window();
  run(request);
  std::thread releaser([&] {
    std::this_thread::sleep_for(100ms);
    release = true;
  });
  EXPECT_TRUE(CancelRequest(&request));
  releaser.join();
  slow.stop();
  EXPECT_EQ(std::atomic_ref<i32>(request.CancelState).load(), 2001);
  EXPECT_EQ(std::atomic_ref<i32>(request.Result).load(), 0);
  std::this_thread::sleep_for(50ms);
  EXPECT_THAT(sink.take(), ::testing::IsEmpty());
  FreeReturnedMem(&request);
}

TEST(RequestWorker, RunsManyRequestsAtOnceOnRecordsOfTheirOwn) {
  constexpr int kRequests = 32;
  support::Service service = echoing_lengths();
  support::Dispatcher dispatcher(service.port());
  support::MessageSink sink;
  std::vector<std::string> texts;
  texts.reserve(kRequests);
  for (int i = 0; i < kRequests; ++i) texts.push_back(std::string(static_cast<size_t>(i + 1), 'x'));
  std::vector<TClientRequestRec> requests;
  requests.reserve(kRequests);
  for (int i = 0; i < kRequests; ++i) {
    requests.push_back(record(rcSendText, texts[static_cast<size_t>(i)].c_str(), dispatcher.port()));
    requests.back().Async = static_cast<u8>(i % 2);
    requests.back().Wnd = sink.window();
  }
  std::vector<std::thread> callers;
  callers.reserve(kRequests);
  for (TClientRequestRec& request : requests) callers.emplace_back([&request] { run(request); });
  for (std::thread& caller : callers) caller.join();

  std::set<std::intptr_t> completed;
  for (const auto deadline = std::chrono::steady_clock::now() + 20s;
       completed.size() < kRequests / 2 && std::chrono::steady_clock::now() < deadline;) {
    for (const support::MessageSink::Message& message : sink.take()) completed.insert(message.lparam);
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(completed.size(), static_cast<size_t>(kRequests / 2));
  for (int i = 0; i < kRequests; ++i) {
    TClientRequestRec& request = requests[static_cast<size_t>(i)];
    EXPECT_EQ(std::atomic_ref<i32>(request.Result).load(), i + 1);
    EXPECT_EQ(message_of(request), texts[static_cast<size_t>(i)]);
    EXPECT_EQ(completed.count(reinterpret_cast<std::intptr_t>(&request)), static_cast<size_t>(i % 2));
    FreeReturnedMem(&request);
  }
  service.stop();
}

}  // namespace
}  // namespace cryptsvc::testing
