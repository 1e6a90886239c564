#include "tests/support/proxies.h"

#include <regex>

namespace support {
namespace {

// The first group of each match of `line` in the log, which the server writes as it goes.
std::vector<std::string> logged(const std::string& log, const std::regex& line) {
  std::vector<std::string> found;
  for (std::sregex_iterator match(log.begin(), log.end(), line), end; match != end; ++match)
    found.push_back((*match)[1]);
  return found;
}

}  // namespace

TinyProxy::TinyProxy(const std::string& settings) {
  // It cannot be asked to let the system pick a port, and another test may take a free one before it does.
  for (int attempts_left = 3; !server_; --attempts_left) {
    port_ = free_port();
    // Its connections and requests go to its log, which `targets` reads.
    folder_.write("proxy.conf", "Listen 127.0.0.1\nPort " + std::to_string(port_) + "\nLogLevel Connect\n" +
                                    settings + "\n");
    try {
      server_.emplace(folder_, "tinyproxy -d -c proxy.conf", port_);
    } catch (const std::runtime_error&) {
      if (attempts_left == 1) throw;
    }
  }
}

std::vector<std::string> TinyProxy::targets() const {
  // "Request (file descriptor 5): CONNECT 127.0.0.1:4321 HTTP/1.0"
  return logged(folder_.read("server.output"), std::regex(R"(\): CONNECT (\S+) HTTP/)"));
}

MicroSocks::MicroSocks(const std::string& user, const std::string& password) {
  const std::string login = user.empty() ? "" : " -u '" + user + "' -P '" + password + "'";
  for (int attempts_left = 3; !server_; --attempts_left) {
    port_ = free_port();
    try {
      server_.emplace(folder_, "microsocks -i 127.0.0.1 -p " + std::to_string(port_) + login, port_);
    } catch (const std::runtime_error&) {
      if (attempts_left == 1) throw;
    }
  }
}

std::vector<std::string> MicroSocks::targets() const {
  // "client[4] 127.0.0.1: connected to 127.0.0.1:4321"
  return logged(folder_.read("server.output"), std::regex(R"(: connected to (\S+))"));
}

std::function<void(Peer&)> socks4_proxy(std::string* greeting) {
  return [greeting](Peer& client) {
    // Version, command, port and address, and then a user name with its NUL.
    *greeting = client.read(8);
    *greeting += client.read_through({"\0", 1});
    const Bytes fields = bytes_of(*greeting);
    if (fields.size() < 9) return;
    Peer server(connect_to_loopback(static_cast<u16>(fields[2] << 8 | fields[3])));
    client.write({"\0\x5A\0\0\0\0\0\0", 8});  // Granted.
    server.write(client.read_http_request());
    client.write(server.read_until_closed());
  };
}

}  // namespace support
