// What the filing server's answer says about an upload. It speaks in cookies:
//
//   Set-Cookie: result=1; Path=/
//   Set-Cookie: errorDesc=<a GBK text in Base64>
#pragma once

#include "control/http_client.h"

namespace control {

struct Verdict {
  bool accepted;
  std::string message;
  // The values of the answer's Set-Cookie headers, each followed by ";". Empty if the exchange failed.
  std::string cookies = {};
};

// Only a successful answer whose result is "0" accepts the upload.
Verdict verdict_of(const HttpResult& result);

}  // namespace control
