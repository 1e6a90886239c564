// The way to the service: the dispatcher's list, and the real and scripted proxies on the way.
#include <gmock/gmock.h>

#include "tests/cryptsvc/f_Request/fixture.h"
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
  support::Dispatcher dispatcher({{"127.0.0.1", support::unused_port()}, {"127.0.0.1", service.port()}}, 5);
  const Outcome outcome = send_text(dispatcher.port());
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.message, "through");
  EXPECT_THAT(dispatcher.greetings(), ElementsAre(support::greeting_bytes(0)));
}

TEST(RequestConnections, GivesUpOnADispatcherThatOffersOnlyDeadServices) {
  // The same one twice ends at the second exchange, different ones after the fifth.
  support::Dispatcher same({{"127.0.0.1", support::unused_port()}});
  EXPECT_THAT(send_text(same.port()), ::testing::FieldsAre(ERR_CONNECT, "服务器服务已停止，无法完成请求。"));
  EXPECT_THAT(same.greetings(), SizeIs(2));

  int exchanges = 0;
  support::LoopbackServer rotating([&exchanges](support::Peer& peer) {
    peer.read(8);
    const u16 port = support::unused_port();
    peer.write("\x01\0\0\0"s + "xxxx\x7F\0\0\x01"s +
               std::string{static_cast<char>(port & 0xFF), static_cast<char>(port >> 8), 0, 0});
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
  EXPECT_THAT(send_text(support::unused_port()), ::testing::FieldsAre(ERR_CONNECT, "无法连接到指定的服务器"));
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

TEST(RequestConnections, RefusesAnHttpProxysReplyThatIsTooLongOrNotTheOneExpected) {
  for (const std::string& reply :
       {"HTTP/1.0 200 Connection established\r\nX: " + std::string(1000, 'x') + "\r\n\r\n",
        "HTTP/1.0 200 OK\r\n\r\n"s}) {
    support::LoopbackServer proxy([&reply](support::Peer& peer) {
      peer.read_through("\r\n\r\n");
      peer.write(reply);
    });
    const TProxyRec http{pkHttpConnect, "127.0.0.1", proxy.port(), nullptr, nullptr};
    EXPECT_EQ(send_text(support::unused_port(), &http).result, ERR_CONNECT) << reply.substr(0, 20);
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

}  // namespace
}  // namespace cryptsvc::testing
