#include "tsapi/transport.h"

#include "tsapi/http.h"
#include "tsapi/include/VelmoTimeStamp.h"

namespace tsapi {
namespace {

using platform::Socket;
using platform::Wait;
using Clock = std::chrono::steady_clock;

constexpr i32 kWriteWaitFailed = -100;

platform::WaitLimit limit_of(i32 timeout_sec) {
  if (timeout_sec >= TS_NO_TIMEOUT) return std::nullopt;
  return std::chrono::seconds(timeout_sec);
}

bool is_host_name(const char* host) {
  return *host == '\0' || (*host >= 'a' && *host <= 'z') || (*host >= 'A' && *host <= 'Z');
}

// Ends early when there is something to read. The read after it tells what the wait found.
void sit_out_grace(const Socket& sock, Clock::time_point grace_end) {
  (void)sock.wait_readable(std::chrono::ceil<std::chrono::milliseconds>(grace_end - Clock::now()));
}

// How long an answer without a length may stay silent before it counts as whole: the grace. Without a
// time-out only the peer's close ends it.
platform::WaitLimit silence_of(const Patience& patience) {
  if (!limit_of(patience.timeout_sec)) return std::nullopt;
  return patience.grace;
}

std::optional<std::string> receive_answer(const Socket& sock, const Patience& patience) {
  u8 buffer[kMaxAnswerSize + 1];  // One byte more shows that an answer is too long.
  u32 filled = 0;
  const Clock::time_point grace_end = Clock::now() + patience.grace;
  HttpAnswer answer{HttpAnswer::kIncomplete};

  while (answer.state != HttpAnswer::kComplete) {
    // Each piece of an answer without a length starts its silence again, so one that is still arriving
    // is not cut.
    const bool open_ended = answer.state == HttpAnswer::kOpenEnded;
    if (open_ended) {
      const Wait wait = sock.wait_readable(silence_of(patience));
      if (wait == Wait::kTimedOut) break;
      if (wait == Wait::kFailed) return std::nullopt;
    } else {
      sit_out_grace(sock, grace_end);
    }

    u32 received = 0;
    bool closed = false;
    if (TS_Sock_Recv(sock, buffer + filled, &received, size32(buffer) - filled, patience.timeout_sec,
                     &closed)) {
      if (closed && open_ended) break;
      return std::nullopt;
    }
    filled += received;

    answer = read_answer(text_of({buffer, filled}));
    if (answer.state == HttpAnswer::kRefused) return std::nullopt;
  }
  return std::move(answer.body);
}

}  // namespace

std::optional<std::string> post(const char* url, std::string_view body, u32 content_length,
                                Patience patience) {
  UrlParts parts;
  if (TS_Split_URL(url, parts.path, parts.host, parts.port) != 0) return std::nullopt;
  const std::optional<std::string> request = format_post(parts, body, content_length);
  if (!request) return std::nullopt;

  Socket sock;
  const Bytes bytes = bytes_of(*request);
  if (TS_Sock_Connect(&sock, parts.host, port_number(parts.port)) != 0 ||
      TS_Sock_Send_All(sock, bytes.data(), size32(bytes), patience.timeout_sec) != 0) {
    return std::nullopt;
  }
  return receive_answer(sock, patience);
}

i32 TS_Sock_Connect(Socket* sock, const char* host, u16 port) {
  Socket fresh;
  if (const int error = fresh.start(platform::WinSockVersion::k1_1)) return error;
  platform::Ipv4Address address = 0;
  const int error =
      is_host_name(host) ? fresh.look_up_name(host, &address) : fresh.look_up_address(host, &address);
  if (error != 0) return error;
  if (!fresh.connect(address, port)) return -1;
  *sock = std::move(fresh);
  return 0;
}

bool TS_Sock_Wait_Write(const Socket& sock, i32 timeoutSec) {
  return sock.wait_writable(limit_of(timeoutSec)) == Wait::kReady;
}

bool TS_Sock_Wait_Read(const Socket& sock, i32 timeoutSec) {
  return sock.wait_readable(limit_of(timeoutSec)) == Wait::kReady;
}

i32 TS_Sock_Send_All(const Socket& sock, const u8* buf, u32 len, i32 timeoutSec) {
  for (Bytes rest{buf, len}; !rest.empty();) {
    if (!TS_Sock_Wait_Write(sock, timeoutSec)) return kWriteWaitFailed;
    const i32 sent = sock.send(rest);
    if (sent < 0) return sent;
    rest = rest.subspan(static_cast<size_t>(sent));
  }
  return 0;
}

i32 TS_Sock_Recv(const Socket& sock, u8* buf, u32* received, u32 capacity, i32 timeoutSec, bool* closed) {
  const i32 count = TS_Sock_Wait_Read(sock, timeoutSec) ? sock.receive({buf, capacity}) : -1;
  *closed = count == 0;
  if (count < 1) return -1;
  *received = static_cast<u32>(count);
  return 0;
}

}  // namespace tsapi
