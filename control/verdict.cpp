#include "control/verdict.h"

#include "control/Base64.h"
#include "control/messages.h"
#include "platform/text.h"

namespace control {
namespace {

using platform::cut;

// The header's name must be spelled just so, and one blank after the colon is taken for granted.
std::string join_cookies(const std::vector<std::string>& header_lines) {
  std::string cookies;
  for (const std::string& line : header_lines) {
    const auto [name, value, found] = cut(line, ":");
    if (found && name == "Set-Cookie") cookies.append(platform::slice(value, 1, value.size())).append(";");
  }
  return cookies;
}

// Empty unless some cookie has exactly this name. Then it is the value of the first that has it in any case.
std::string_view cookie_value(std::string_view cookies, std::string_view wanted) {
  std::optional<std::string_view> first;
  while (!cookies.empty()) {
    const platform::Halves next = cut(cookies, ";");
    const auto [name, value, found] = cut(next.before, "=");
    if (found && !first && platform::equal_ignoring_case(name, wanted)) first = value;
    if (found && name == wanted) return *first;
    cookies = next.after;
  }
  return {};
}

const Message& message_for_status(long status) {
  switch (status) {
    case 401: return text::kUnauthorized;
    case 404: return text::kNotFound;
    case 407: return text::kProxyLoginFailed;
    default: return text::kNetworkFailure;
  }
}

}  // namespace

Verdict verdict_of(const HttpResult& result) {
  switch (result.outcome) {
    case HttpResult::kTimedOut: return {false, text::kConnectTimedOut()};
    case HttpResult::kNotConnected: return {false, text::kNetworkFailure()};
    case HttpResult::kFailed: return {false, result.error};
    case HttpResult::kAnswered: break;
  }
  if (result.status < 200 || result.status > 299) return {false, message_for_status(result.status)()};

  const std::string cookies = join_cookies(result.header_lines);
  if (cookies.empty()) return {false, text::kNoCookies()};
  const std::string_view code = cookie_value(cookies, "result");
  if (code == "0") return {true, text::kAccepted(), cookies};
  if (code.empty()) return {false, text::kNoResult(), cookies};
  return {false, text::kRejected(Base64DecodeString(cookie_value(cookies, "errorDesc"))), cookies};
}

}  // namespace control
