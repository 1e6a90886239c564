#include "platform/socket_api.h"

namespace platform::socket_api {
namespace {

Handle kept_from_children(Handle handle) {
  if (handle != INVALID_SOCKET)
    SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
  return handle;
}

}  // namespace

int start(u16 version) {
  WSADATA details;
  return WSAStartup(version, &details);
}

void stop() { WSACleanup(); }

Handle open() { return kept_from_children(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)); }

Handle accept(Handle listener) { return kept_from_children(::accept(listener, nullptr, nullptr)); }

void close(Handle handle) { closesocket(handle); }

int wait(Handle handle, Readiness readiness, int milliseconds) {
  fd_set watched{1, {handle}};
  // WinSock reports a connect that failed among the exceptions, not as writable.
  fd_set failed{1, {handle}};
  timeval limit{milliseconds / 1000, milliseconds % 1000 * 1000};
  const bool reading = readiness == Readiness::kReadable;
  return select(0, reading ? &watched : nullptr, reading ? nullptr : &watched,
                readiness == Readiness::kConnected ? &failed : nullptr,
                milliseconds == kForEver ? nullptr : &limit);
}

bool was_interrupted() { return false; }

bool would_block() { return WSAGetLastError() == WSAEWOULDBLOCK; }

bool set_non_blocking(Handle handle, bool non_blocking) {
  u_long mode = non_blocking ? 1 : 0;
  // The header spells the request as an unsigned number, where the function takes a signed one.
  return ioctlsocket(handle, static_cast<long>(FIONBIO), &mode) == 0;
}

bool shut_down(Handle handle) { return shutdown(handle, SD_BOTH) == 0; }

int pending_error(Handle handle) {
  int error = 0;
  int size = sizeof error;
  return getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0
             ? error
             : WSAGetLastError();
}

}  // namespace platform::socket_api
