// The way to a service: the dispatcher, its list of services, and the two kinds of proxy on the way.
#include <string>

#include "cryptsvc/f_Request/request_thread.h"
#include "cryptsvc/messages.h"

namespace cryptsvc {
namespace {

namespace messages = text::request;

// Dispatcher exchanges that may offer only services that cannot be reached, before the request gives up.
constexpr int kMostDispatcherExchanges = 5;

std::optional<u16> port_of(i32 port) {
  if (port < 0 || port > 0xFFFF) return std::nullopt;
  return static_cast<u16>(port);
}

const char* or_empty(const char* text) { return text ? text : ""; }

}  // namespace

bool TRequestThread::ConnectTo(const std::string& host, i32 port) {
  const std::optional<platform::Ipv4Address> address = wire::parse_dotted(host);
  const std::optional<u16> tcp_port = port_of(port);
  if (address && tcp_port && Socket.open(*address, *tcp_port)) return true;
  SetMessage(messages::kCannotConnect());
  return false;
}

bool TRequestThread::ConnectViaProxy(const std::string& host, i32 port) {
  const TProxyRec& proxy = *Request->Proxy;
  if (!ConnectTo(or_empty(proxy.Host), proxy.Port)) return false;
  // Only a dotted IPv4 address and a port go to the proxy: any other text in the caller's address would
  // become part of what the proxy is told.
  const std::optional<platform::Ipv4Address> target = wire::parse_dotted(host);
  const std::optional<u16> target_port = port_of(port);
  switch (proxy.Kind) {
    case pkSocks5: {
      u8 choice[wire::kSocksChoiceSize];
      if (!SendString(Socket, wire::kSocksGreeting) ||
          Socket.receive_all(choice, std::nullopt) != static_cast<i32>(sizeof choice))
        return refuse(messages::kProxyBrokeOff());
      if (choice[1] == wire::kSocksLoginMethod) {
        const std::optional<std::string> login =
            wire::socks_login(or_empty(proxy.User), or_empty(proxy.Password));
        if (!login) return refuse(messages::kProxyRefusedLogin());
        u8 status[wire::kSocksLoginReplySize];
        if (!SendString(Socket, *login) ||
            Socket.receive_all(status, std::nullopt) != static_cast<i32>(sizeof status))
          return refuse(messages::kProxyBrokeOff());
        if (status[1] != 0) return refuse(messages::kProxyRefusedLogin());
      }
      // Method 0, or one that the proxy should not have chosen, whose refusal comes with the reply.
      u8 reply[wire::kSocksConnectReplySize];
      if (!target || !target_port || !SendString(Socket, wire::socks_connect(*target, *target_port)) ||
          Socket.receive_all(reply, std::nullopt) != static_cast<i32>(sizeof reply))
        return refuse(messages::kProxyCannotConnect());
      return reply[1] == 0;
    }
    case pkHttpConnect: {
      if (!target || !target_port) return refuse(messages::kProxyCannotConnect());
      if (!SendString(Socket, wire::http_connect(wire::dotted(*target), *target_port))) return false;
      // A byte at a time, so that nothing of the service's first bytes is taken with the proxy's head.
      std::string head;
      u8 byte = 0;
      while (!head.ends_with("\r\n\r\n") && head.size() <= wire::kLongestConnectReply &&
             Socket.receive_some({&byte, 1}, std::nullopt) == 1)
        head += static_cast<char>(byte);
      return wire::http_connect_accepted(head);
    }
    default: return refuse(messages::kUnknownProxy());
  }
}

bool TRequestThread::Connect(const std::string& host, i32 port) {
  return Request->Proxy ? ConnectViaProxy(host, port) : ConnectTo(host, port);
}

bool TRequestThread::ConnectService() {
  std::optional<wire::Service> remembered;
  for (int exchange = 0; exchange < kMostDispatcherExchanges; ++exchange) {
    if (!Connect(or_empty(Request->ServerAddr), Request->ServerPort)) return false;
    static_cast<void>(SendString(Socket, wire::greeting(0, wire::today_day_number())));

    u8 count_field[wire::kCountSize];
    const i32 count = RecvBuffer(Socket, count_field, sizeof count_field, limits_.reply) == sizeof count_field
                          ? wire::service_count(count_field)
                          : 0;
    if (count < 1) return refuse(messages::kNoService());
    std::string entries;
    const i32 wanted = std::min(count, wire::kMostServices) * static_cast<i32>(wire::kServiceSize);
    if (RecvString(Socket, &entries, wanted, limits_.reply) < wanted)
      return refuse(messages::kNoServiceList());

    for (const wire::Service& service : wire::services(bytes_of(entries))) {
      Socket.close();
      if (!remembered) {
        remembered = service;
      } else if (remembered->address == service.address && remembered->port == service.port) {
        return refuse(messages::kServiceStopped());
      }
      if (Connect(wire::dotted(service.address), service.port)) return true;
    }
    if (Socket.abandoned()) return false;
  }
  return refuse(messages::kServiceStopped());
}

void TRequestThread::SendGreeting() {
  static_cast<void>(
      SendString(Socket, wire::greeting(static_cast<u16>(Request->Code & 0xFFFF), wire::today_day_number())));
}

}  // namespace cryptsvc
