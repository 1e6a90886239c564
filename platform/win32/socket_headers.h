// The socket declarations of WinSock.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

namespace platform::socket_api {

using Handle = SOCKET;
using Size = int;

inline constexpr int kSendFlags = 0;

}  // namespace platform::socket_api
