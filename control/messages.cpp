#include "control/messages.h"

#include "platform/text.h"

namespace control {

std::string Message::filled_with(std::initializer_list<std::string_view> values) const {
  std::string result;
  std::string_view rest = pattern_;
  for (const std::string_view value : values) {
    const platform::Halves halves = platform::cut(rest, "{}");
    result.append(platform::gbk_from_utf8(halves.before)).append(value);
    rest = halves.after;
  }
  return result + platform::gbk_from_utf8(rest);
}

}  // namespace control
