// The two peers of the request client on loopback: a dispatcher, which names services, and a service, which
// speaks the request protocol as a test's script says, well or badly. They encode the protocol themselves,
// from its description, so that they witness the client's bytes rather than repeat its code.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/loopback_server.h"

namespace support {

// Whole days between 1899-12-30 and today's local date, as greetings carry them.
int today_day_number();
// The local date as "yyyymmdd".
std::string today_text();
// The local date that many days before today, as "yyyy-mm-dd".
std::string date_days_ago(int days);

// What a greeting of that code is, byte for byte.
std::string greeting_bytes(int code);

// A request header as it came: 131 bytes.
struct RequestHeader {
  std::string code;
  u8 flags = 0;
  std::string date;
  std::string token;  // trimmed, like name and extra
  std::string name;
  std::string length;  // the 8 digits
  std::string extra;
  std::string raw;

  long long payload_length() const;
};

// A reply header: 101 bytes.
std::string reply_header(int code, u8 flags, std::string_view name, long long length, std::string_view token);

// One connection to the service, seen from the service.
class ServiceConnection {
 public:
  explicit ServiceConnection(Peer& peer) : peer_(peer) {}

  // The 8 bytes of the greeting, or fewer if the client closes.
  std::string greeting() { return peer_.read(8); }
  // None if the client closes before the header is whole.
  std::optional<RequestHeader> header();
  std::string read(size_t count) { return peer_.read(count); }

  // A reply and its message text.
  void reply(int code, std::string_view message = "", u8 flags = 0);
  // A reply that announces a file, and the file's bytes.
  void send_file(std::string_view name, std::string_view bytes, u8 flags, std::string_view token = "");
  void write(std::string_view bytes) { peer_.write(bytes); }
  Peer& peer() { return peer_; }

 private:
  Peer& peer_;
};

// A service whose every connection runs the script, with the connection's record of what came.
class Service {
 public:
  explicit Service(std::function<void(ServiceConnection&)> script);

  u16 port() const { return server_.port(); }
  void stop() { server_.stop(); }

 private:
  LoopbackServer server_;
};

// A service of feedback uploads (1105): it answers every file header after its payload (and a companion's)
// with the next code of `answers`, or else 4001, and the end mark with `last` unless it is none. The tests
// name each companion file so that its name holds "companion".
struct FeedbackService {
  FeedbackService(const std::vector<int>& answers, std::optional<int> last);

  std::vector<RequestHeader> headers;
  std::vector<std::string> payloads;
  Service service;
};

// A dispatcher: each greeting gets the count (the number of services unless given) and the services.
class Dispatcher {
 public:
  struct Entry {
    std::string address;
    int port;
  };
  explicit Dispatcher(std::vector<Entry> services, std::optional<int> count = std::nullopt);
  // One service on loopback.
  explicit Dispatcher(u16 service_port) : Dispatcher(std::vector<Entry>{{"127.0.0.1", service_port}}) {}

  u16 port() const { return server_.port(); }
  // The greetings that came, in order. Complete once the request has ended.
  std::vector<std::string> greetings() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> greetings_;
  LoopbackServer server_;
};

}  // namespace support
