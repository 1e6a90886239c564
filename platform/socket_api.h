// Private to socket.cpp: the few places where WinSock and POSIX sockets differ.
#pragma once

#include "platform/types.h"
#include "socket_headers.h"

namespace platform::socket_api {

enum class Readiness { kReadable, kWritable };

inline constexpr int kForEver = -1;

int start(u16 version);
void stop();

// These give -1 on failure. Child processes do not inherit the socket.
Handle open();
Handle accept(Handle listener);

void close(Handle handle);

// 1 when the socket is ready, 0 when the time ran out, -1 on failure.
int wait(Handle handle, Readiness readiness, int milliseconds);

// Whether the call that has just failed was merely interrupted.
bool was_interrupted();

}  // namespace platform::socket_api
