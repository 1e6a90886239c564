// The request client's records as a 32-bit caller lays them out by their byte offsets alone: the caller in C
// fills them and reads the results back without the library's header, against loopback peers.
#include <Kvracrpt.h>

#include <gmock/gmock.h>

#include <cstring>

#include "tests/support/message_sink.h"
#include "tests/support/pki.h"
#include "tests/support/proxies.h"
#include "tests/support/request_peers.h"

extern "C" {
void raw_fill_request(u8* request, i32 code, const void* params, const char* server, i32 port,
                      const char* token);
void raw_set_window(u8* request, void* window, u32 message);
void raw_set_proxy(u8* request, u8* proxy, i32 kind, const char* host, i32 port, const char* user,
                   const char* password);
void raw_set_chain(u8* request, u8* node, const u32 values[11], u16 flags);
void raw_fill_feedback_query(u8* query, const char* id1, const char* id2, double since,
                             const char* output_dir);
void raw_fill_period_query(u8* query, i32 header_code, double from, double to, char kind,
                           const char* output_dir);
void raw_fill_upload_list(u8* params, u8* items, size_t count, const char* const tokens[],
                          const char* const files[], const char* const companions[]);
void raw_set_ping_handler(u8* request);
void raw_run(u8* request);
i32 raw_result(const u8* request);
const char* raw_message(const u8* request);
i32 raw_handler_status(const u8* request);
void raw_describe_items(const u8* request, char* text, size_t room);
void raw_describe_upload(const u8* request, char* text, size_t room);
u8 raw_free(u8* request);
}

namespace {

using namespace std::chrono_literals;
using support::ServiceConnection;
using ::testing::ElementsAre;

// The records' sizes as the interface gives them, with room that the library must not touch after each.
constexpr size_t kRequestSize = 76, kProxySize = 20, kNodeSize = 56, kUploadItemSize = 20;
constexpr u8 kGuard = 0xEE;

template <size_t kSize>
struct Guarded {
  Guarded() { std::memset(bytes, kGuard, sizeof bytes); }
  bool guard_kept() const {
    for (size_t i = kSize; i < sizeof bytes; ++i)
      if (bytes[i] != kGuard) return false;
    return true;
  }
  u8 bytes[kSize + 16];
};

u32 value(const char* text) { return static_cast<u32>(reinterpret_cast<uintptr_t>(text)); }

std::string described(void (*describe)(const u8*, char*, size_t), const u8* request) {
  char text[2048];
  describe(request, text, sizeof text);
  return support::utf8(text);
}

class RawLayout : public testing::Test {
 protected:
  RawLayout() : pki_(folder_) {
    pki_.issue("client", "pw");
    pki_.issue("service", "pw");
  }

  std::string path(std::string_view name) const { return folder_.path(name); }

  // The chain's one node: it opens with the client's key and checks the service's signature, or signs with
  // the client's key and seals for the service, and checks the service's certificate first.
  void set_chain(u8* request) {
    const u32 values[11] = {0,
                            0,
                            KVRA_STORE_FILE,
                            value(root_.c_str()),
                            0,
                            KVRA_STORE_FILE,
                            value(client_.c_str()),
                            value("pw"),
                            KVRA_STORE_FILE,
                            value(service_.c_str()),
                            0};
    raw_set_chain(request, node_.bytes, values, KVRA_FLAG_CHECK_PEER);
  }

  support::TempFolder folder_;
  support::Pki pki_;
  const std::string root_ = path("root.pem"), client_ = path("client.p12"), service_ = path("service.der");
  Guarded<kNodeSize> node_;
};

TEST_F(RawLayout, AFeedbackDownloadThroughAProxyAndAChainPostsItsCompletion) {
  folder_.write("feedback", "feedback for the client");
  ASSERT_EQ(
      KVRA_EncryptFile(0, 0, KVRA_STORE_FILE, root_.c_str(), nullptr, KVRA_STORE_FILE,
                       path("service.p12").c_str(), "pw", KVRA_STORE_FILE, path("client.der").c_str(),
                       nullptr, path("sealed").c_str(), "", path("feedback").c_str(), KVRA_MODE_COMBINED, 0),
      0);
  const std::string sealed = folder_.read("sealed");
  std::optional<support::RequestHeader> header;
  std::string query;
  support::Service service([&](ServiceConnection& connection) {
    connection.greeting();
    header = connection.header();
    query = connection.read(63);
    connection.send_file("plain.txt", "as it is", 1, "T1");
    connection.send_file("sealed.txt", sealed, 2, "T2");
  });
  support::Dispatcher dispatcher(service.port());
  const support::MicroSocks proxy("raw-user", "raw-password");
  const std::string output = path("out");
  support::MessageSink window;

  Guarded<kRequestSize> request;
  Guarded<24> params;
  Guarded<kProxySize> proxy_record;
  raw_fill_feedback_query(params.bytes, "67890", "12345", 45351.5, output.c_str());
  raw_fill_request(request.bytes, rcReceiveFeedback, params.bytes, "127.0.0.1", dispatcher.port(),
                   "raw-token");
  raw_set_proxy(request.bytes, proxy_record.bytes, pkSocks5, "127.0.0.1", proxy.port(), "raw-user",
                "raw-password");
  set_chain(request.bytes);
  raw_set_window(request.bytes, window.window(), 0x0400 + 9);
  raw_run(request.bytes);

  std::vector<std::string> seen;
  for (const support::MessageSink::Message& message : window.take_until_completion(20s)) {
    EXPECT_EQ(message.message, 0x0409u);
    if (message.wparam != 0) {
      FreeProcessInfoMem(reinterpret_cast<TProcessInfo*>(message.wparam));
      continue;
    }
    seen.push_back("completed");
    EXPECT_EQ(message.lparam, reinterpret_cast<std::intptr_t>(request.bytes));
  }
  service.stop();
  EXPECT_THAT(seen, ElementsAre("completed"));
  EXPECT_EQ(raw_result(request.bytes), 0) << (raw_message(request.bytes) ? raw_message(request.bytes) : "");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->code, "1102");
  EXPECT_EQ(header->token, "raw-token");
  EXPECT_EQ(query, std::string(17, '0') + "67890" + std::string(17, '0') + "12345" + "2024-02-29 12:00:00");
  EXPECT_EQ(
      described(raw_describe_items, request.bytes),
      "T1|" + path("out\\T1\\plain.txt") + "|0|(none);T2|" + path("out\\T2\\sealed.txt") + "|0|(none);");
  EXPECT_EQ(folder_.read("out/T2/sealed.txt"), "feedback for the client");
  EXPECT_EQ(raw_free(request.bytes), 1);
  EXPECT_EQ(raw_message(request.bytes), nullptr);
  EXPECT_TRUE(request.guard_kept() && params.guard_kept() && proxy_record.guard_kept() && node_.guard_kept());
}

TEST_F(RawLayout, APeriodDownloadSendsItsQueryAndListsItsFile) {
  std::string query;
  std::optional<support::RequestHeader> header;
  support::Service service([&](ServiceConnection& connection) {
    connection.greeting();
    header = connection.header();
    query = connection.read(39);
    connection.send_file("listed.dbf", "listed", 1, "K");
    connection.header();  // the acknowledgement
    connection.reply(0, "done");
  });
  support::Dispatcher dispatcher(service.port());
  const std::string output = path("out");

  Guarded<kRequestSize> request;
  Guarded<32> params;
  raw_fill_period_query(params.bytes, 42, 45351.0, 45352.75, 'K', output.c_str());
  raw_fill_request(request.bytes, rcReceiveByPeriod, params.bytes, "127.0.0.1", dispatcher.port(),
                   "raw-token");
  raw_run(request.bytes);
  service.stop();

  EXPECT_EQ(raw_result(request.bytes), 0);
  EXPECT_STREQ(raw_message(request.bytes), "done");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->code, "0042");
  EXPECT_EQ(header->token, "raw-token");
  EXPECT_EQ(query, "2024-02-29 00:00:002024-03-01 18:00:00K");
  EXPECT_EQ(described(raw_describe_items, request.bytes), "K|" + path("out\\listed.dbf") + "|0|(none);");
  EXPECT_EQ(raw_free(request.bytes), 1);
  EXPECT_TRUE(request.guard_kept() && params.guard_kept());
}

TEST_F(RawLayout, AFeedbackUploadOfAListReportsEachItemWithItsCompanion) {
  folder_.write("one.dat", "one");
  folder_.write("two.dat", "two");
  folder_.write("two.companion", "its companion");
  support::FeedbackService peer({4002}, 0);
  support::Dispatcher dispatcher(peer.service.port());
  const std::string one = path("one.dat"), two = path("two.dat"), companion = path("two.companion");
  const char* const tokens[] = {"t1", "t2"};
  const char* const files[] = {one.c_str(), two.c_str()};
  const char* const companions[] = {nullptr, companion.c_str()};

  Guarded<kRequestSize> request;
  Guarded<8> params;
  Guarded<2 * kUploadItemSize> items;
  raw_fill_upload_list(params.bytes, items.bytes, 2, tokens, files, companions);
  raw_fill_request(request.bytes, rcUploadFeedback, params.bytes, "127.0.0.1", dispatcher.port(),
                   "raw-token");
  set_chain(request.bytes);
  raw_run(request.bytes);
  peer.service.stop();

  EXPECT_EQ(raw_result(request.bytes), 0);
  EXPECT_EQ(described(raw_describe_upload, request.bytes),
            "done 1: t2|" + two + "|0|" + companion + "; failed 1: t1|" + one + "|4002|(none);");
  ASSERT_EQ(peer.headers.size(), 5u);  // the start mark, one, two, its companion and the end mark
  EXPECT_EQ(peer.headers[1].extra, "t1");
  EXPECT_EQ(peer.headers[3].name, "two.companion");
  EXPECT_EQ(peer.payloads[3], "its companion");
  EXPECT_EQ(raw_free(request.bytes), 1);
  EXPECT_TRUE(request.guard_kept() && params.guard_kept() && items.guard_kept() && node_.guard_kept());
}

TEST_F(RawLayout, ACustomRequestHandsItsHandlerTheGreetedConnection) {
  std::string greeting, word;
  support::Service service([&](ServiceConnection& connection) {
    greeting = connection.greeting();
    word = connection.read(4);
  });
  support::Dispatcher dispatcher(service.port());

  Guarded<kRequestSize> request;
  raw_fill_request(request.bytes, 0x12345, nullptr, "127.0.0.1", dispatcher.port(), "raw-token");
  raw_set_ping_handler(request.bytes);
  raw_run(request.bytes);
  service.stop();

  EXPECT_EQ(greeting, support::greeting_bytes(0x2345));
  EXPECT_EQ(word, "ping");
  EXPECT_EQ(raw_handler_status(request.bytes), 4);
  EXPECT_EQ(raw_free(request.bytes), 1);
  EXPECT_TRUE(request.guard_kept());
}

}  // namespace
