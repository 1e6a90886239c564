#include "tests/support/loopback_server.h"

#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/text.h"

namespace support {
namespace {

using namespace std::chrono_literals;
using platform::Socket;
using platform::Wait;

// Only so that a broken client fails its test instead of hanging it.
constexpr auto kLongestSilence = 30s;

// The ports that free_port hands out: below 32768, where the ranges begin from which Linux and Windows pick
// the ports of sockets bound to port 0 and of outgoing connections. A port of those ranges, once released,
// can be taken at once by another test's server: the program that is told the port then fails to bind it,
// its start-up check connects to the stranger, and each test talks to the other's peer.
constexpr u16 kFirstToldPort = 16384;
constexpr u16 kLastToldPort = 32767;
constexpr int kPortAttempts = 100;

Socket started_socket() {
  Socket socket;
  if (socket.start(platform::WinSockVersion::k2_2) != 0) throw std::runtime_error("no socket layer");
  return socket;
}

}  // namespace

bool Peer::read_more() {
  if (socket_.wait_readable(kLongestSilence) != Wait::kReady) {
    ADD_FAILURE() << "the client neither sends nor closes";
    return false;
  }
  u8 buffer[16384];
  const i32 count = socket_.receive(buffer);
  if (count > 0) unread_ += text_of({buffer, static_cast<size_t>(count)});
  return count > 0;
}

std::string Peer::read(size_t count) {
  while (unread_.size() < count && read_more()) continue;
  std::string bytes = unread_.substr(0, count);
  unread_.erase(0, count);
  return bytes;
}

std::string Peer::read_through(std::string_view mark) {
  while (unread_.find(mark) == std::string::npos && read_more()) continue;
  return read(std::min(unread_.find(mark), unread_.size()) + mark.size());
}

std::string Peer::read_http_request() {
  const std::string head = read_through("\r\n\r\n");
  const std::string_view length =
      platform::cut(platform::cut(head, "\r\nContent-Length: ").after, "\r").before;
  return head + read(platform::parse_integer<size_t>(length).value_or(0));
}

std::string Peer::read_until_closed() { return read(std::string::npos); }

void Peer::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const i32 sent = socket_.send(bytes_of(bytes));
    if (sent < 0) return;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

void Peer::trickle(std::string_view bytes, size_t piece) {
  for (size_t at = 0; at < bytes.size(); at += piece) {
    write(bytes.substr(at, piece));
    std::this_thread::sleep_for(2ms);
  }
}

LoopbackServer::LoopbackServer(std::function<void(Peer&)> script)
    : listener_(started_socket()), port_(listener_.listen_on_loopback().value()) {
  thread_ = std::jthread([this, script = std::move(script)](const std::stop_token& token) {
    for (;;) {
      // Looked at before the wait, so that a connection made before `stop` is still served.
      const bool stopping = token.stop_requested();
      if (listener_.wait_readable(stopping ? 0ms : 5ms) != Wait::kReady) {
        if (stopping) return;
      } else if (std::optional<Socket> socket = listener_.accept()) {
        Peer peer(std::move(*socket));
        script(peer);
      }
    }
  });
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::function<void(Peer&)> answering(std::string answer, std::string* request) {
  return [answer = std::move(answer), request](Peer& peer) {
    const std::string received = peer.read_http_request();
    if (request) *request = received;
    peer.write(answer);
  };
}

u16 unused_port() {
  // Held, bound but not listening, for the rest of the process: a port that was only free for a moment could
  // be another test's server by the time a connection is refused at it.
  static std::mutex lock;
  static auto* const held = new std::vector<Socket>;  // Never closed, not even at the process's end.
  Socket socket = started_socket();
  const u16 port = socket.bind_to_loopback().value();
  const std::scoped_lock holding(lock);
  held->push_back(std::move(socket));
  return port;
}

u16 free_port() {
  std::random_device random;
  std::uniform_int_distribution<u16> ports(kFirstToldPort, kLastToldPort);
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    const u16 port = ports(random);
    if (started_socket().bind_to_loopback(port)) return port;
  }
  throw std::runtime_error("no free port below the system's own");
}

Socket connect_to_loopback(u16 port) {
  Socket socket = started_socket();
  platform::Ipv4Address address = 0;
  if (socket.look_up_name("127.0.0.1", &address) != 0 || !socket.connect(address, port)) {
    throw std::runtime_error("no connection to port " + std::to_string(port));
  }
  return socket;
}

}  // namespace support
