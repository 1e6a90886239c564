#include "tsapi/url.h"

#include "platform/text.h"

namespace tsapi {

i32 TS_Split_URL(const char* url, decltype(UrlParts::path)& path, decltype(UrlParts::host)& host,
                 decltype(UrlParts::port)& port) {
  using platform::copy_text;
  if (std::string_view(url).find_first_of("\r\n") != std::string_view::npos) return -1;

  const std::string_view rest = platform::cut(url, "//").after;
  const size_t path_start = rest.find('/');
  if (path_start == std::string_view::npos) return -1;

  const platform::Halves authority = platform::cut(rest.substr(0, path_start), ":");
  const bool fits = copy_text(path, rest.substr(path_start)) && copy_text(host, authority.before) &&
                    copy_text(port, authority.found ? authority.after : "80");
  return fits ? 0 : -1;
}

u16 port_number(std::string_view port) {
  u16 number = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') break;
    number = static_cast<u16>(number * 10 + (c - '0'));
  }
  return number;
}

}  // namespace tsapi
