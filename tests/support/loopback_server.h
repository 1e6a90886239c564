// A TCP server on loopback whose behaviour is a test's script.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "platform/socket.h"

namespace support {

// One end of a connection, mostly the server's. A client that has gone makes no call fail or hang.
class Peer {
 public:
  explicit Peer(platform::Socket socket) : socket_(std::move(socket)) {}

  // These give less than was asked for if the client closes first.
  std::string read(size_t count);
  std::string read_through(std::string_view mark);
  // A request's head and as many bytes as its Content-Length says.
  std::string read_http_request();
  std::string read_until_closed();

  void write(std::string_view bytes);
  // A few bytes at a time, with pauses that keep them from travelling together.
  void trickle(std::string_view bytes, size_t piece);

  // Ends the connection with a reset when the script returns.
  void reset() { socket_.reset_on_close(); }

 private:
  bool read_more();

  platform::Socket socket_;
  std::string unread_;
};

// Runs the script for each connection in turn, on a thread of its own, and closes the connection after it.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::function<void(Peer&)> script);

  u16 port() const { return port_; }
  std::string url(const std::string& path) const;

  // Waits for the script under way. What it wrote to the test's variables may be read afterwards.
  void stop() { thread_ = {}; }

 private:
  platform::Socket listener_;
  u16 port_ = 0;
  std::jthread thread_;
};

// A script that reads one HTTP request, keeps it if asked to, and sends `answer`.
std::function<void(Peer&)> answering(std::string answer, std::string* request = nullptr);

// A port on which nothing listens, and nothing will while the process runs: a connection to it is refused.
u16 unused_port();
// A port that is free now, for a server that must be told its port. It lies outside the ports that the
// system picks, so that only another caller of this may take it before the server does.
u16 free_port();

// Throws if there is no connection to be had.
platform::Socket connect_to_loopback(u16 port);

}  // namespace support
