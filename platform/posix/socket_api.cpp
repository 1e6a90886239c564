#include "platform/socket_api.h"

#include <poll.h>

#include <cerrno>

namespace platform::socket_api {

int start(u16 /*version*/) { return 0; }

void stop() {}

Handle open() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }

Handle accept(Handle listener) { return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }

void close(Handle handle) { ::close(handle); }

int wait(Handle handle, Readiness readiness, int milliseconds) {
  pollfd watched{handle, static_cast<short>(readiness == Readiness::kReadable ? POLLIN : POLLOUT), 0};
  return poll(&watched, 1, milliseconds);
}

bool was_interrupted() { return errno == EINTR; }

}  // namespace platform::socket_api
