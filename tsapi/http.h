// The HTTP messages of a time-stamp exchange, as functions of text alone. transport.h moves them.
#pragma once

#include <optional>
#include <string>

#include "tsapi/url.h"

namespace tsapi {

inline constexpr size_t kMaxPostSize = 2047;
inline constexpr size_t kMaxAnswerSize = 5120;  // As received, with headers and chunk lines.

// The whole POST, or none if it would be longer than kMaxPostSize.
std::optional<std::string> format_post(const UrlParts& url, std::string_view body, u32 content_length);

struct HttpAnswer {
  enum State {
    kIncomplete,  // More is due.
    kOpenEnded,   // It announces no length, so it runs until the peer closes. `body` is what has come so far.
    kComplete,
    kRefused,  // Not HTTP, not a success, or too long. Nothing that follows can change that.
  };

  State state;
  std::string body = {};
};

// Reads all the bytes received so far. Interim (1xx) answers are passed over and a chunked body is decoded.
HttpAnswer read_answer(std::string_view received);

}  // namespace tsapi
