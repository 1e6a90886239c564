// Private to socket.cpp: the few places where WinSock and POSIX sockets differ.
#pragma once

#include "platform/types.h"
#include "socket_headers.h"

namespace platform::socket_api {

// kConnected: a connect that was started has ended, well or not.
enum class Readiness { kReadable, kWritable, kConnected };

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

// Whether the call that has just failed would have had to wait, on a socket that may not.
bool would_block();

// These give true when they succeeded.
bool set_non_blocking(Handle handle, bool non_blocking);
bool shut_down(Handle handle);

// The outcome of a connect that was started without waiting: 0 or the system's error code.
int pending_error(Handle handle);

}  // namespace platform::socket_api
