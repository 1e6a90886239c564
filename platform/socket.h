// Blocking TCP over IPv4. A broken connection is a return value, never a signal.
#pragma once

#include <chrono>
#include <optional>
#include <span>

#include "platform/types.h"

namespace platform {

// The longest that a wait may take. None means for ever; zero or less only looks.
using WaitLimit = std::optional<std::chrono::milliseconds>;

enum class Wait { kReady, kTimedOut, kFailed };

// In network byte order.
using Ipv4Address = u32;

// The WinSock version that a library asks for. POSIX has only one.
enum class WinSockVersion : u16 { k1_1 = 0x0101, k2_2 = 0x0202 };

// One socket, and the use of the system's socket layer that goes with it. A function that returns an int
// gives 0 or the system's error code.
class Socket {
 public:
  Socket() = default;
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  ~Socket();

  // Starts the socket layer, which everything below needs.
  [[nodiscard]] int start(WinSockVersion version);

  // The first address of a host name. The empty name is this machine.
  [[nodiscard]] int look_up_name(const char* name, Ipv4Address* address) const;
  // The address in a dotted text, provided that it resolves back to a name.
  [[nodiscard]] int look_up_address(const char* dotted, Ipv4Address* address) const;

  [[nodiscard]] bool connect(Ipv4Address address, u16 port);

  // A new socket that does not wait in any call, and a connect that it starts: done when true, after which
  // wait_connected and connect_error tell how it ended.
  [[nodiscard]] bool start_connect(Ipv4Address address, u16 port);
  [[nodiscard]] Wait wait_connected(WaitLimit limit) const;
  [[nodiscard]] int connect_error() const;

  // Whether calls wait. A failed call of a socket that may not wait tells by would_block whether it had to.
  [[nodiscard]] bool set_blocking(bool blocking) const;
  [[nodiscard]] static bool would_block();

  // Ends both directions: a call that waits on the socket, in any thread, returns. Unlike closing, this
  // leaves the handle with its owner, so that no other thread can meet a handle that the system has reused.
  void shut_down() const;

  // The system's handle, for a caller of the socket layer's own functions. The socket still owns it.
  [[nodiscard]] std::intptr_t native_handle() const { return handle_; }

  // Takes a port of the loopback interface, the one given or else one that the system picks, and returns it.
  // None if another socket has it. Until the socket listens, a connection to the port is refused, and no
  // other socket can take it.
  [[nodiscard]] std::optional<u16> bind_to_loopback(u16 port = 0);
  // Listens on such a port. `backlog` bounds the connections that wait to be accepted; by default the
  // system's most.
  [[nodiscard]] std::optional<u16> listen_on_loopback(std::optional<int> backlog = std::nullopt);
  [[nodiscard]] std::optional<Socket> accept() const;

  [[nodiscard]] Wait wait_readable(WaitLimit limit) const;
  [[nodiscard]] Wait wait_writable(WaitLimit limit) const;

  // The number of bytes moved, or -1. `receive` gives 0 once the peer has closed in good order.
  [[nodiscard]] i32 send(Bytes bytes) const;
  [[nodiscard]] i32 receive(std::span<u8> room) const;

  // Makes the closing of this socket a reset instead of an orderly end.
  void reset_on_close() const;

 private:
  using Handle = std::intptr_t;
  static constexpr Handle kNoHandle = -1;

  bool open();

  Handle handle_ = kNoHandle;
  bool started_ = false;
};

}  // namespace platform
