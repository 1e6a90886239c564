// The way to the service: the dispatcher's list, and the real and scripted proxies on the way.
#include <gmock/gmock.h>

#include <thread>

#include "tests/cryptsvc/f_Request/fixture.h"
#include "tests/support/file_access.h"
#include "tests/support/proxies.h"

namespace cryptsvc::testing {
namespace {

using support::ServiceConnection;
using ::testing::ElementsAre;
using ::testing::SizeIs;
using namespace std::string_literals;

// A service of 1103 that says "through" to whoever reaches it.
support::Service answering_through() {
  return support::Service([](ServiceConnection& connection) {
    if (connection.greeting().size() < 8) return;
    const std::optional<support::RequestHeader> header = connection.header();
    if (!header) return;
    connection.read(static_cast<size_t>(header->payload_length()));
    connection.reply(0, "through");
  });
}

struct Outcome {
  i32 result;
  std::string message;
};

Outcome send_text(u16 dispatcher_port, const TProxyRec* proxy = nullptr) {
  TClientRequestRec request = record(rcSendText, "text", dispatcher_port);
  request.Proxy = proxy;
  run(request);
  Outcome outcome{request.Result, message_of(request)};
  FreeReturnedMem(&request);
  return outcome;
}

TEST(RequestConnections, TakesTheFirstServiceThatCanBeReached) {
  support::Service service = answering_through();
  support::Dispatcher dispatcher({refusing_service(), {"127.0.0.1", service.port()}}, 5);
  const Outcome outcome = send_text(dispatcher.port());
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.message, "through");
  EXPECT_THAT(dispatcher.greetings(), ElementsAre(support::greeting_bytes(0)));
}

TEST(RequestConnections, GivesUpOnADispatcherThatOffersOnlyDeadServices) {
  // The same one twice ends at the second exchange, different ones after the fifth.
  support::Dispatcher same({refusing_service()});
  EXPECT_THAT(send_text(same.port()), ::testing::FieldsAre(ERR_CONNECT, "服务器服务已停止，无法完成请求。"));
  EXPECT_THAT(same.greetings(), SizeIs(2));
  // One list that names a service twice ends at once. Two services that share only their port are two, as
  // those of the test above that share only their address are.
  support::Dispatcher twice({refusing_service(), refusing_service()});
  EXPECT_THAT(send_text(twice.port()), ::testing::FieldsAre(ERR_CONNECT, "服务器服务已停止，无法完成请求。"));
  EXPECT_THAT(twice.greetings(), SizeIs(1));
  support::Dispatcher two_hosts({refusing_service(1), refusing_service(2)});
  EXPECT_THAT(send_text(two_hosts.port()),
              ::testing::FieldsAre(ERR_CONNECT, "服务器服务已停止，无法完成请求。"));
  EXPECT_THAT(two_hosts.greetings(), SizeIs(2));

  int exchanges = 0;
  support::LoopbackServer rotating([&exchanges](support::Peer& peer) {
    peer.read(8);
    // Another refusing service each time: the address changes, the port stays.
    peer.write("\x01\0\0\0"s + "xxxx\x7F\0\0"s + static_cast<char>(exchanges + 1) + std::string(4, '\0'));
    ++exchanges;
  });
  EXPECT_THAT(send_text(rotating.port()),
              ::testing::FieldsAre(ERR_CONNECT, "服务器服务已停止，无法完成请求。"));
  rotating.stop();
  EXPECT_EQ(exchanges, 5);

  support::Dispatcher none({}, 0);
  EXPECT_THAT(send_text(none.port()), ::testing::FieldsAre(ERR_CONNECT, "服务器无法提供服务"));
  support::Dispatcher short_list({}, 1);
  EXPECT_THAT(send_text(short_list.port()),
              ::testing::FieldsAre(ERR_CONNECT, "无法接收服务器提供的服务数据"));
  EXPECT_THAT(send_text(kRefusingPort), ::testing::FieldsAre(ERR_CONNECT, "无法连接到指定的服务器"));
}

TEST(RequestConnections, GoesThroughARealSocks5Proxy) {
  support::Service service = answering_through();
  support::Dispatcher dispatcher(service.port());
  const support::MicroSocks open;
  const TProxyRec direct{pkSocks5, "127.0.0.1", open.port(), nullptr, nullptr};
  EXPECT_THAT(send_text(dispatcher.port(), &direct), ::testing::FieldsAre(0, "through"));

  const support::MicroSocks guarded("filer", "s3cret");
  const TProxyRec login{pkSocks5, "127.0.0.1", guarded.port(), "filer", "s3cret"};
  EXPECT_THAT(send_text(dispatcher.port(), &login), ::testing::FieldsAre(0, "through"));
  const TProxyRec wrong{pkSocks5, "127.0.0.1", guarded.port(), "filer", "guess"};
  EXPECT_THAT(send_text(dispatcher.port(), &wrong),
              ::testing::FieldsAre(ERR_CONNECT, "<用户名,口令>无法通过代理服务器校验"));
  // A name that the login's length byte cannot hold is not sent cut.
  const std::string long_name(300, 'u');
  const TProxyRec too_long{pkSocks5, "127.0.0.1", guarded.port(), long_name.c_str(), "s3cret"};
  EXPECT_THAT(send_text(dispatcher.port(), &too_long),
              ::testing::FieldsAre(ERR_CONNECT, "<用户名,口令>无法通过代理服务器校验"));
}

// What a real proxy's log says it connected to, once it has said it of both hops.
std::vector<std::string> hops_of(const std::function<std::vector<std::string>()>& targets) {
  std::vector<std::string> found = targets();
  for (const auto until = std::chrono::steady_clock::now() + 10s;
       found.size() < 2 && std::chrono::steady_clock::now() < until; found = targets())
    std::this_thread::sleep_for(10ms);
  return found;
}

// On loopback a direct connection to the service succeeds as well, so only the proxy can tell that the second
// hop went through it too.
TEST(RequestConnections, ReachesTheDispatcherAndThenTheServiceThroughTheProxy) {
  support::Service service = answering_through();
  support::Dispatcher dispatcher(service.port());
  const std::vector<std::string> hops{"127.0.0.1:" + std::to_string(dispatcher.port()),
                                      "127.0.0.1:" + std::to_string(service.port())};
  const support::MicroSocks open, guarded("filer", "s3cret");
  const support::TinyProxy http;
  const struct {
    TProxyRec proxy;
    std::function<std::vector<std::string>()> targets;
  } cases[] = {
      {{pkSocks5, "127.0.0.1", open.port(), nullptr, nullptr}, [&] { return open.targets(); }},
      {{pkSocks5, "127.0.0.1", guarded.port(), "filer", "s3cret"}, [&] { return guarded.targets(); }},
      {{pkHttpConnect, "127.0.0.1", http.port(), nullptr, nullptr}, [&] { return http.targets(); }},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(send_text(dispatcher.port(), &c.proxy), ::testing::FieldsAre(0, "through")) << c.proxy.Kind;
    EXPECT_EQ(hops_of(c.targets), hops) << c.proxy.Kind;
  }
}

// A SOCKS5 proxy that chooses `method`, answers a login with `login_status` and a request to connect with
// `reply`, and then closes; or, where `stop_after` says so, closes at that point. It keeps what the client
// said.
struct ScriptedSocks5 {
  u8 method;
  u8 login_status;
  std::string reply;
  std::string stop_after;  // "greeting" or "login", each with half an answer
};
const std::string kGranted = "\x05\x00\x00\x01\x7F\x00\x00\x01\x00\x00"s;

std::function<void(support::Peer&)> socks5_script(const ScriptedSocks5& script, std::string* told) {
  return [script, told](support::Peer& client) {
    *told = client.read(4);
    if (script.stop_after == "greeting") return client.write("\x05"s);
    client.write("\x05"s + static_cast<char>(script.method));
    if (script.method == 2) {
      std::string login = client.read(2);
      login += client.read(static_cast<size_t>(static_cast<u8>(login.back())));
      const std::string password_length = client.read(1);
      login += password_length + client.read(static_cast<size_t>(static_cast<u8>(password_length[0])));
      *told += login;
      if (script.stop_after == "login") return client.write("\x01"s);
      client.write("\x01"s + static_cast<char>(script.login_status));
      if (script.login_status != 0) return;
    }
    *told += client.read(10);
    client.write(script.reply);
  };
}

TEST(RequestConnections, SpeaksSocks5AsEachAnswerOfTheProxyAsks) {
  const std::string greeting = "\x05\x02\x00\x02"s;
  const u16 dispatcher_port = support::unused_port();
  const std::string connect = "\x05\x01\x00\x01\x7F\x00\x00\x01"s + static_cast<char>(dispatcher_port >> 8) +
                              static_cast<char>(dispatcher_port & 0xFF);
  // A proxy that connected and then closed leaves the client without the dispatcher's answer.
  const std::string no_answer = "服务器无法提供服务";
  const struct {
    ScriptedSocks5 script;
    const char *user, *password;
    std::string told, message;
  } cases[] = {
      {{0, 0, kGranted, ""}, "ab", "cde", greeting + connect, no_answer},
      {{2, 0, kGranted, ""},
       "ab",
       "cde",
       greeting +
           "\x01\x02"
           "ab\x03"
           "cde"s +
           connect,
       no_answer},
      // One half of the login set: the other goes as an empty text.
      {{2, 0, kGranted, ""},
       "ab",
       nullptr,
       greeting +
           "\x01\x02"
           "ab\x00"s +
           connect,
       no_answer},
      {{2, 0, kGranted, ""},
       nullptr,
       "cde",
       greeting +
           "\x01\x00\x03"
           "cde"s +
           connect,
       no_answer},
      {{2, 1, kGranted, ""},
       "ab",
       "cde",
       greeting + "\x01\x02"
                  "ab\x03"
                  "cde"s,
       "<用户名,口令>无法通过代理服务器校验"},
      // No method it offered: it still asks, and the proxy's refusal comes as the answer to that.
      {{0xFF, 0, "\x05\xFF"s, ""}, "ab", "cde", greeting + connect, "代理服务器无法连接到指定的服务器"},
      {{0, 0, "\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00"s, ""}, "ab", "cde", greeting + connect, "(none)"},
      {{0, 0, "\x05\x00\x00\x01\x7F"s, ""},
       "ab",
       "cde",
       greeting + connect,
       "代理服务器无法连接到指定的服务器"},
      {{0, 0, "", "greeting"}, "ab", "cde", greeting, "连接被代理服务器中断"},
      {{2, 0, "", "login"},
       "ab",
       "cde",
       greeting + "\x01\x02"
                  "ab\x03"
                  "cde"s,
       "连接被代理服务器中断"},
  };
  for (const auto& c : cases) {
    std::string told;
    support::LoopbackServer proxy(socks5_script(c.script, &told));
    const TProxyRec socks{pkSocks5, "127.0.0.1", proxy.port(), c.user, c.password};
    const Outcome outcome = send_text(dispatcher_port, &socks);
    proxy.stop();
    EXPECT_EQ(outcome.result, ERR_CONNECT) << c.message;
    EXPECT_EQ(outcome.message, c.message) << int{c.script.method};
    EXPECT_EQ(told, c.told) << c.message;
  }
}

TEST(RequestConnections, GoesThroughARealHttpProxy) {
  support::Service service = answering_through();
  support::Dispatcher dispatcher(service.port());
  const support::TinyProxy proxy;
  const TProxyRec http{pkHttpConnect, "127.0.0.1", proxy.port(), nullptr, nullptr};
  EXPECT_THAT(send_text(dispatcher.port(), &http), ::testing::FieldsAre(0, "through"));
  const TProxyRec unknown{1234, "127.0.0.1", proxy.port(), nullptr, nullptr};
  EXPECT_THAT(send_text(dispatcher.port(), &unknown), ::testing::FieldsAre(ERR_CONNECT, "未知的代理类型"));
}

// A SOCKS5 proxy that answers in pieces and then connects to the dispatcher or the service as asked.
std::function<void(support::Peer&)> trickling_socks5(u8 method, std::string* login) {
  return [method, login](support::Peer& client) {
    client.read(4);
    client.trickle("\x05"s + static_cast<char>(method), 1);
    if (method == 2) {
      *login = client.read(2);
      *login += client.read(static_cast<size_t>(static_cast<u8>(login->back())));
      const std::string password_length = client.read(1);
      *login += password_length + client.read(static_cast<size_t>(static_cast<u8>(password_length[0])));
      client.trickle("\x01\x00"s, 1);
    }
    const std::string request = client.read(10);
    if (request.size() < 10) return;
    const u16 port = static_cast<u16>(static_cast<u8>(request[8]) << 8 | static_cast<u8>(request[9]));
    support::Peer target(support::connect_to_loopback(port));
    client.trickle("\x05\x00\x00\x01\x7F\x00\x00\x01\x00\x00"s, 3);
    // One request and its reply each way suffices for the dispatcher and the service alike.
    if (port != 0) {
      const std::string first = client.read(8);
      target.write(first);
      if (first.substr(2, 2) == "\0\0"s) {
        client.write(target.read_until_closed());
        return;
      }
      const std::string header = client.read(131);
      target.write(header + client.read(4));
      client.write(target.read_until_closed());
    }
  };
}

TEST(RequestConnections, ReadsASocks5ReplyThatComesInPieces) {
  support::Service service = answering_through();
  support::Dispatcher dispatcher(service.port());
  std::string login;
  support::LoopbackServer proxy(trickling_socks5(2, &login));
  const TProxyRec socks{pkSocks5, "127.0.0.1", proxy.port(), "ab", "cde"};
  EXPECT_THAT(send_text(dispatcher.port(), &socks), ::testing::FieldsAre(0, "through"));
  EXPECT_EQ(login,
            "\x01\x02"
            "ab\x03"
            "cde");
}

// A reply header that comes in pieces is read to its end and no further: what follows it is the message's.
TEST(RequestConnections, ReadsAReplyHeaderThatComesInPiecesAndNoByteMore) {
  support::Service service([](ServiceConnection& connection) {
    connection.greeting();
    const std::optional<support::RequestHeader> header = connection.header();
    if (!header) return;
    connection.read(static_cast<size_t>(header->payload_length()));
    const std::string reply = support::reply_header(0, 0, "", 7, "");
    connection.write(reply.substr(0, 100));
    std::this_thread::sleep_for(50ms);
    connection.write(reply.substr(100) + "through");
  });
  support::Dispatcher dispatcher(service.port());
  EXPECT_THAT(send_text(dispatcher.port()), ::testing::FieldsAre(0, "through"));
}

// A reply head of "HTTP/1.0 200 Connection established", a header line and the blank line, `length` bytes in
// all.
std::string connect_reply_of(size_t length) {
  const std::string status = "HTTP/1.0 200 Connection established\r\nX: ", end = "\r\n\r\n";
  return status + std::string(length - status.size() - end.size(), 'x') + end;
}

TEST(RequestConnections, TakesAnHttpProxysReplyThatFitsItsRoomAndSaysConnectionEstablished) {
  const u16 dispatcher_port = support::unused_port();
  // An accepted reply lets the client greet the dispatcher through a proxy that has closed by then.
  const std::string accepted = "服务器无法提供服务", refused = "(none)";
  const struct {
    std::string reply, message;
  } cases[] = {
      {connect_reply_of(997), accepted},
      {connect_reply_of(998), refused},
      {"HTTP/1.1 200 Connection established\r\n\r\n", accepted},
      {"HTTP/1.0 200 connection ESTABLISHED\r\n\r\n", accepted},
      {"HTTP/1.0 200 OK\r\n\r\n", refused},
      {"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n", refused},
      // A head that the proxy breaks off is read as far as it came.
      {"HTTP/1.0 200 Connection established\r\n", accepted},
  };
  for (const auto& c : cases) {
    std::string told;
    support::LoopbackServer proxy([&](support::Peer& peer) {
      told = peer.read_through("\r\n\r\n");
      peer.write(c.reply);
    });
    const TProxyRec http{pkHttpConnect, "127.0.0.1", proxy.port(), nullptr, nullptr};
    const Outcome outcome = send_text(dispatcher_port, &http);
    proxy.stop();
    EXPECT_EQ(outcome.result, ERR_CONNECT) << c.reply.size();
    EXPECT_EQ(outcome.message, c.message) << c.reply.substr(0, 40) << " of " << c.reply.size();
    EXPECT_EQ(told, "CONNECT 127.0.0.1:" + std::to_string(dispatcher_port) +
                        " HTTP/1.0\r\nUser-agent: Mozilla/4.0\r\n\r\n");
  }
}

TEST(RequestConnections, TellsAProxyNothingButADottedAddressAndAPort) {
  for (const i32 kind : {pkSocks5, pkHttpConnect}) {
    std::string told;
    support::LoopbackServer proxy([&](support::Peer& peer) {
      if (kind == pkSocks5) {
        peer.read(4);  // its greeting
        peer.write("\x05\x00"s);
        told += peer.read(10);  // a request to connect
      } else {
        told += peer.read_through("\r\n\r\n");
      }
    });
    const TProxyRec through{kind, "127.0.0.1", proxy.port(), nullptr, nullptr};
    for (const char* address : {"127.0.0.1\r\nX-Injected: 1", "localhost"}) {
      TClientRequestRec request = record(rcSendText, "text", support::unused_port());
      request.ServerAddr = address;
      request.Proxy = &through;
      run(request);
      EXPECT_EQ(request.Result, ERR_CONNECT) << kind << " " << address;
      EXPECT_EQ(message_of(request), "代理服务器无法连接到指定的服务器") << kind;
      FreeReturnedMem(&request);
    }
    proxy.stop();
    EXPECT_EQ(told, "") << kind;
  }
}

// The largest port that TCP has goes to the proxy; one more is no port, and the proxy is told nothing.
TEST(RequestConnections, TellsAProxyOnlyAPortThatTcpHas) {
  for (const i32 port : {65535, 65536}) {
    std::string told;
    support::LoopbackServer proxy([&](support::Peer& peer) {
      peer.read(4);  // its greeting
      peer.write("\x05\x00"s);
      told = peer.read(10);
    });
    const TProxyRec socks{pkSocks5, "127.0.0.1", proxy.port(), nullptr, nullptr};
    TClientRequestRec request = record(rcSendText, "text", 0);
    request.ServerPort = port;
    request.Proxy = &socks;
    run(request);
    proxy.stop();
    EXPECT_EQ(request.Result, ERR_CONNECT) << port;
    EXPECT_EQ(told, port == 65535 ? "\x05\x01\x00\x01\x7F\x00\x00\x01\xFF\xFF"s : "") << port;
    FreeReturnedMem(&request);
  }
}

// A file is sent when what its header announced went: a file that ends before that length was not sent,
// although all of it went. A large one goes whole, in more than two pieces.
TEST(RequestConnections, SendsAFileOnlyAtTheLengthItsHeaderAnnounced) {
  const support::TempFolder folder;
  folder.write("three", "abc");
  std::string large(150'000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  folder.write("large", large);
  std::string received;
  support::LoopbackServer peer([&](support::Peer& client) { received = client.read_until_closed(); });
  {
    Connection connection;
    ASSERT_TRUE(connection.open(*wire::parse_dotted("127.0.0.1"), peer.port()));
    EXPECT_TRUE(SendFile(connection, folder.path("three"), 3));
    EXPECT_TRUE(SendFile(connection, folder.path("three"), 2));
    EXPECT_FALSE(SendFile(connection, folder.path("three"), 4));
    EXPECT_FALSE(SendFile(connection, folder.path("missing"), 0));
    EXPECT_TRUE(SendFile(connection, folder.path("large"), static_cast<i64>(large.size())));
  }
  peer.stop();
  EXPECT_TRUE(received == "abcababc" + large) << received.size();
}

#ifndef _WIN32
// A file is received once it is written whole: the last bytes of a short file reach the disk only as it is
// closed, and a disk that has no room for them then loses the file.
TEST(RequestConnections, ReceivesAFileOnlyOnceItIsOnTheDiskWhole) {
  const support::TempFolder folder;
  const std::string bytes(200, 'r');
  support::LoopbackServer peer([&](support::Peer& client) {
    client.write(bytes);
    client.read_until_closed();
  });
  Connection connection;
  ASSERT_TRUE(connection.open(*wire::parse_dotted("127.0.0.1"), peer.port()));
  const auto receive = [&](const char* name, u64 room) {
    return support::with_file_size_limit(
        room, [&] { return i32{RecvFile(connection, folder.path(name), 100, std::chrono::seconds(10))}; });
  };
  EXPECT_EQ(receive("fits", 100), 1);
  EXPECT_EQ(folder.read("fits"), std::string(100, 'r'));
  EXPECT_EQ(receive("too long", 99), 0);
}
#endif

}  // namespace
}  // namespace cryptsvc::testing
