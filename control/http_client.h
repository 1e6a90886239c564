// One HTTP POST through libcurl: plain HTTP, no redirects, and no proxy but the one it is given.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "control/Rw_Utils.h"
#include "platform/dialogs.h"

namespace control {

struct HttpProxy {
  TProxyKind kind;  // SOCKS is version 4. Neither kind logs in.
  std::string host;
  long port;
};

struct HttpPost {
  std::string url;
  std::string header;  // One line, without its end, sent as it stands.
  std::string body;
  std::optional<HttpProxy> proxy = {};
  // The answer itself may take as long as it likes.
  std::chrono::milliseconds connect_limit = std::chrono::minutes(5);
};

struct HttpResult {
  enum Outcome { kAnswered, kTimedOut, kNotConnected, kFailed };

  Outcome outcome;
  // Of the final answer. Its body is dropped.
  long status = 0;
  std::vector<std::string> header_lines = {};
  // Why not, in libcurl's words.
  std::string error = {};
};

// Pumps the thread's messages while it waits. A call that they lead to may post too.
HttpResult send_post(const HttpPost& post, platform::Dialogs& dialogs);

}  // namespace control
