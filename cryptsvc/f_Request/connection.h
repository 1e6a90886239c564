// The worker's one connection, and the routines that send and receive texts, buffers and files on it.
//
// The worker opens, uses and closes the connection. Any other thread may abandon it: that ends at once
// whatever the worker waits for, a connect included, and fails every later step. The socket is only shut
// down then, and closed by the worker, so that no thread ever meets a handle that the system gave anew.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/socket.h"
#include "platform/types.h"

namespace cryptsvc {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
// None: no time limit but the abandonment.
using Deadline = std::optional<Clock::time_point>;

inline Deadline deadline_in(milliseconds limit) { return Clock::now() + limit; }

class Connection {
 public:
  Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Closes the current socket and connects a new one. False when that fails, or once abandoned.
  bool open(platform::Ipv4Address address, u16 port);
  void close();

  // Any thread.
  void abandon();
  bool abandoned() const { return abandoned_.load(std::memory_order_acquire); }

  // True when every byte went.
  bool send_all(Bytes bytes);
  // Bytes received (more than 0); 0 once the peer has closed; -1 on an error, at the deadline, or once
  // abandoned.
  i32 receive_some(std::span<u8> room, Deadline deadline);
  // Until the room is full, the peer closes or something fails: the number received.
  i32 receive_all(std::span<u8> room, Deadline deadline);

  // The socket as the system knows it, made blocking, for a caller's own exchange. The connection still
  // closes it.
  std::optional<i32> hand_out();

 private:
  enum class Ready { kYes, kNo };
  // Waits in short slices, so that an abandonment is seen whatever the system makes of a shut-down socket.
  Ready wait(platform::Wait (platform::Socket::*waiter)(platform::WaitLimit) const, Deadline deadline) const;

  platform::Socket socket_layer_;
  std::mutex mutex_;  // over replacing and shutting down the socket
  platform::Socket socket_;
  bool open_ = false;
  std::atomic<bool> abandoned_{false};
};

// The routines that the requests are written in. Sizes and counts are those of the headers.
bool SendString(Connection& connection, std::string_view text);
bool SendBuffer(Connection& connection, Bytes bytes);
// As receive_some, within a time limit.
i32 RecvWait(Connection& connection, std::span<u8> room, milliseconds limit);
// Up to `count` bytes within one time limit for them all: the number received, which *text holds.
i32 RecvString(Connection& connection, std::string* text, i32 count, milliseconds limit);
i32 RecvBuffer(Connection& connection, u8* buffer, i32 count, milliseconds limit);
// Exactly `count` bytes into a new file within the time limit. False if they do not come or cannot be
// written; the partial file then stays.
bool RecvFile(Connection& connection, const std::string& file, i32 count, milliseconds limit);
// True when exactly `length` bytes of the file were sent, which its header announced.
bool SendFile(Connection& connection, const std::string& file, i64 length);

}  // namespace cryptsvc
