// One HTTP exchange with the time-stamp service: plain TCP, no proxy, no redirects, a connection of its own.
//
// timeoutSec limits each single wait. TS_NO_TIMEOUT or more means no limit; zero or less only looks.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/socket.h"

namespace tsapi {

struct Patience {
  i32 timeout_sec;
  // What the server has in any case, from the end of the request. Callers that pass a time-out of 0 count on
  // it.
  std::chrono::milliseconds grace = std::chrono::seconds(5);
};

// Posts `body` and returns the body of a whole and successful answer, as soon as it is there.
//
// An answer that announces no length ends when the peer closes, or once nothing more has come for the grace:
// each piece starts that silence again. Without a time-out only the close ends it.
std::optional<std::string> post(const char* url, std::string_view body, u32 content_length,
                                Patience patience);

// 0; the system's code if the start-up or the look-up fails; -1 if the connecting does. A host that does not
// begin with a letter is a dotted address, and must resolve back to a name.
i32 TS_Sock_Connect(platform::Socket* sock, const char* host, u16 port);

bool TS_Sock_Wait_Write(const platform::Socket& sock, i32 timeoutSec);
bool TS_Sock_Wait_Read(const platform::Socket& sock, i32 timeoutSec);

// 0 once every byte is out; -100 if a wait fails; -1 if a send does.
i32 TS_Sock_Send_All(const platform::Socket& sock, const u8* buf, u32 len, i32 timeoutSec);

// One read: 0 with at least one byte received, or -1. Then *closed tells an orderly close by the peer from a
// time-out or a broken connection.
i32 TS_Sock_Recv(const platform::Socket& sock, u8* buf, u32* received, u32 capacity, i32 timeoutSec,
                 bool* closed);

}  // namespace tsapi
