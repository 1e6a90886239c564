/*
 * Converts between GBK and UTF-8 with iconv, putting one question mark for each character that
 * cannot be converted. Both directions share one loop and differ in the code pages and in the
 * function that measures what to skip.
 */
#include <iconv.h>

#include <stdexcept>

#include "platform/handle.h"
#include "platform/text.h"

namespace platform {
namespace {

// `skip` tells how many bytes belong to a character that cannot be converted.
std::string convert(const char* from, const char* to, std::string_view text,
                    size_t (*skip)(std::string_view)) {
  iconv_t opened = iconv_open(to, from);
  if (reinterpret_cast<std::intptr_t>(opened) == -1) throw std::runtime_error("iconv lacks code page 936");
  const Handle<void, iconv_close> converter(opened);

  // Enough for the worst case, as neither direction makes more than three bytes of one; iconv
  // therefore stops early only at input it cannot convert.
  std::string result(3 * text.size(), '\0');
  char* out = result.data();
  size_t room = result.size();
  while (!text.empty()) {
    char* in = const_cast<char*>(text.data());
    size_t left = text.size();
    iconv(converter.get(), &in, &left, &out, &room);
    text.remove_prefix(text.size() - left);
    if (text.empty()) break;
    text.remove_prefix(skip(text));
    *out++ = '?';
    --room;
  }
  result.resize(result.size() - room);
  return result;
}

size_t utf8_character_size(std::string_view text) {
  // At least one, even for a stray byte, so that the loop in convert moves on.
  size_t size = 1;
  while (size < text.size() && (text[size] & 0xC0) == 0x80) ++size;
  return size;
}

}  // namespace

std::string gbk_from_utf8(std::string_view text) {
  return convert("UTF-8", "CP936", text, utf8_character_size);
}

std::string utf8_from_gbk(std::string_view text) {
  return convert("CP936", "UTF-8", text, first_character_size);
}

}  // namespace platform
