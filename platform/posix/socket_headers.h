// The socket declarations of POSIX.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::socket_api {

using Handle = int;
using Size = size_t;

inline constexpr int kSendFlags = MSG_NOSIGNAL;

}  // namespace platform::socket_api
