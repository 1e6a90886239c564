#include "cryptsvc/f_Request/connection.h"

#include <algorithm>

#include "platform/files.h"

namespace cryptsvc {
namespace {

// How often a wait looks whether the connection was abandoned.
constexpr milliseconds kSlice{50};
// Files travel in pieces of this size, so that a file is never whole in memory.
constexpr size_t kFilePiece = size_t{64} << 10;

platform::WaitLimit slice_until(Deadline deadline) {
  if (!deadline) return kSlice;
  const auto left = std::chrono::ceil<milliseconds>(*deadline - Clock::now());
  return std::clamp(left, milliseconds{0}, kSlice);
}

std::span<u8> bytes_of_room(std::string& text) { return {reinterpret_cast<u8*>(text.data()), text.size()}; }

}  // namespace

Connection::Connection() {
  // The socket layer stays started while the connection lives, whichever socket it holds.
  static_cast<void>(socket_layer_.start(platform::WinSockVersion::k2_2));
}

bool Connection::open(platform::Ipv4Address address, u16 port) {
  {
    const std::scoped_lock lock(mutex_);
    if (abandoned()) return false;
    open_ = socket_.start_connect(address, port);
    if (!open_) return false;
  }
  return wait(&platform::Socket::wait_connected, std::nullopt) == Ready::kYes && socket_.connect_error() == 0;
}

void Connection::close() {
  const std::scoped_lock lock(mutex_);
  socket_ = platform::Socket();
  open_ = false;
}

void Connection::abandon() {
  const std::scoped_lock lock(mutex_);
  abandoned_.store(true, std::memory_order_release);
  if (open_) socket_.shut_down();
}

Connection::Ready Connection::wait(platform::Wait (platform::Socket::*waiter)(platform::WaitLimit) const,
                                   Deadline deadline) const {
  for (;;) {
    if (abandoned() || !open_) return Ready::kNo;
    switch ((socket_.*waiter)(slice_until(deadline))) {
      case platform::Wait::kReady: return abandoned() ? Ready::kNo : Ready::kYes;
      case platform::Wait::kFailed: return Ready::kNo;
      case platform::Wait::kTimedOut:
        if (deadline && Clock::now() >= *deadline) return Ready::kNo;
        break;
    }
  }
}

bool Connection::send_all(Bytes bytes) {
  while (!bytes.empty()) {
    const i32 sent = socket_.send(bytes);
    if (sent > 0) {
      bytes = bytes.subspan(static_cast<size_t>(sent));
    } else if (!platform::Socket::would_block() ||
               wait(&platform::Socket::wait_writable, std::nullopt) != Ready::kYes) {
      return false;
    }
  }
  return !abandoned();
}

i32 Connection::receive_some(std::span<u8> room, Deadline deadline) {
  if (room.empty()) return 0;
  for (;;) {
    if (wait(&platform::Socket::wait_readable, deadline) != Ready::kYes) return -1;
    const i32 received = socket_.receive(room);
    if (received >= 0) return received;
    if (!platform::Socket::would_block()) return -1;
  }
}

i32 Connection::receive_all(std::span<u8> room, Deadline deadline) {
  size_t total = 0;
  while (total < room.size()) {
    const i32 received = receive_some(room.subspan(total), deadline);
    if (received <= 0) break;
    total += static_cast<size_t>(received);
  }
  return static_cast<i32>(total);
}

std::optional<i32> Connection::hand_out() {
  if (!open_ || abandoned() || !socket_.set_blocking(true)) return std::nullopt;
  return static_cast<i32>(socket_.native_handle());
}

bool SendString(Connection& connection, std::string_view text) { return connection.send_all(bytes_of(text)); }

bool SendBuffer(Connection& connection, Bytes bytes) { return connection.send_all(bytes); }

i32 RecvWait(Connection& connection, std::span<u8> room, milliseconds limit) {
  return connection.receive_some(room, deadline_in(limit));
}

i32 RecvString(Connection& connection, std::string* text, i32 count, milliseconds limit) {
  // The text grows with what arrives, so that a length from outside claims no memory by itself.
  const Deadline deadline = deadline_in(limit);
  text->clear();
  std::string piece(std::min(static_cast<size_t>(std::max(count, 0)), kFilePiece), '\0');
  while (text->size() < static_cast<size_t>(std::max(count, 0))) {
    const size_t room = std::min(piece.size(), static_cast<size_t>(count) - text->size());
    const i32 received = connection.receive_some(bytes_of_room(piece).first(room), deadline);
    if (received <= 0) break;
    text->append(piece, 0, static_cast<size_t>(received));
  }
  return static_cast<i32>(text->size());
}

i32 RecvBuffer(Connection& connection, u8* buffer, i32 count, milliseconds limit) {
  return connection.receive_all({buffer, static_cast<size_t>(std::max(count, 0))}, deadline_in(limit));
}

bool RecvFile(Connection& connection, const std::string& file, i32 count, milliseconds limit) {
  if (count == 0) return true;
  const Deadline deadline = deadline_in(limit);
  platform::remove_file(file);
  try {
    platform::File output(file, platform::File::kReplace);
    std::string piece(kFilePiece, '\0');
    for (i64 left = count; left > 0;) {
      const size_t room = static_cast<size_t>(std::min<i64>(left, static_cast<i64>(piece.size())));
      const i32 received = connection.receive_some(bytes_of_room(piece).first(room), deadline);
      if (received < 1) return false;
      output.write({piece.data(), static_cast<size_t>(received)});
      left -= received;
    }
    output.close();
    return true;
  } catch (const platform::FileError&) {
    // A file that was not written whole was not received.
    return false;
  }
}

bool SendFile(Connection& connection, const std::string& file, i64 length) {
  i64 sent = 0;
  try {
    platform::File input(file, platform::File::kRead);
    while (sent < length) {
      const std::string piece = input.read(static_cast<size_t>(std::min<i64>(length - sent, kFilePiece)));
      if (piece.empty() || !SendString(connection, piece)) break;
      sent += static_cast<i64>(piece.size());
    }
  } catch (const platform::FileError&) {
    return false;
  }
  return sent == length;
}

}  // namespace cryptsvc
