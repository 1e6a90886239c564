// Proxies on loopback.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/host.h"
#include "tests/support/loopback_server.h"

namespace support {

// The real tinyproxy, which marks what passes through it with a Via header.
class TinyProxy {
 public:
  // `settings` are further lines of its configuration.
  explicit TinyProxy(const std::string& settings = "");

  u16 port() const { return port_; }
  // The "host:port" of every CONNECT that it was asked for so far, in order, as its own log tells them.
  std::vector<std::string> targets() const;

 private:
  TempFolder folder_;
  u16 port_ = 0;
  std::optional<HostServer> server_;
};

// The real microsocks, a SOCKS5 proxy; with a user, only for that user and password.
class MicroSocks {
 public:
  explicit MicroSocks(const std::string& user = "", const std::string& password = "");

  u16 port() const { return port_; }
  // The "host:port" of every connection that it made for a client so far, in order, as its log tells them.
  std::vector<std::string> targets() const;

 private:
  TempFolder folder_;
  u16 port_ = 0;
  std::optional<HostServer> server_;
};

// The script of a SOCKS4 proxy for one HTTP exchange with a server on loopback. It keeps the client's
// greeting.
std::function<void(Peer&)> socks4_proxy(std::string* greeting);

}  // namespace support
