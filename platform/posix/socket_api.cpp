#include "platform/socket_api.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>

namespace platform::socket_api {

int start(u16 /*version*/) { return 0; }

void stop() {}

Handle open() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }

Handle accept(Handle listener) { return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }

void close(Handle handle) { ::close(handle); }

int wait(Handle handle, Readiness readiness, int milliseconds) {
  // A connect that failed shows as POLLERR or POLLHUP, which poll reports whatever was asked for.
  pollfd watched{handle, static_cast<short>(readiness == Readiness::kReadable ? POLLIN : POLLOUT), 0};
  return poll(&watched, 1, milliseconds);
}

bool was_interrupted() { return errno == EINTR; }

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS; }

bool set_non_blocking(Handle handle, bool non_blocking) {
  const int flags = fcntl(handle, F_GETFL);
  return flags >= 0 && fcntl(handle, F_SETFL, non_blocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

bool shut_down(Handle handle) { return shutdown(handle, SHUT_RDWR) == 0; }

int pending_error(Handle handle) {
  int error = 0;
  socklen_t size = sizeof error;
  return getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : errno;
}

}  // namespace platform::socket_api
