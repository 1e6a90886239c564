// The parts of the time-stamp service's URL.
#pragma once

#include "platform/types.h"

namespace tsapi {

struct UrlParts {
  char path[128];
  char host[64];
  char port[32];
};

// Splits "...//host[:port]/path". What precedes "//" is not looked at, the path keeps its query, and the port
// is "80" unless given. Returns 0, or -1 for a URL without "//" or without a path, for a part that does not
// fit, and for a CR or LF anywhere, which would end a header line.
i32 TS_Split_URL(const char* url, decltype(UrlParts::path)& path, decltype(UrlParts::host)& host,
                 decltype(UrlParts::port)& port);

// The value of a port text's leading digits, or 0 without any, in 16 bits.
u16 port_number(std::string_view port);

}  // namespace tsapi
