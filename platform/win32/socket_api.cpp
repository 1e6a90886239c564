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
  timeval limit{milliseconds / 1000, milliseconds % 1000 * 1000};
  const bool reading = readiness == Readiness::kReadable;
  return select(0, reading ? &watched : nullptr, reading ? nullptr : &watched, nullptr,
                milliseconds == kForEver ? nullptr : &limit);
}

bool was_interrupted() { return false; }

}  // namespace platform::socket_api
