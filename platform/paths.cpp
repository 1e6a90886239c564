/*
 * Splits and checks GBK paths as text. The splitting rests on last_component: folder_of is what it
 * leaves over, and both functions for trailing separators ask whether it is empty, as a raw last
 * byte may be the second half of a character.
 */
#include "platform/paths.h"

#include "platform/text.h"
#include "platform/types.h"

namespace platform {
namespace {

constexpr size_t kNone = std::string_view::npos;

// Windows sees a device in these whatever extension or blanks follow.
bool is_device_name(std::string_view name) {
  // "NUL .txt" is cut to "NUL ", trimmed and lowered to "nul", and so found below.
  const std::string stem = to_lower(trim(cut(name, ".").before));
  if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt"))) {
    return stem[3] >= '0' && stem[3] <= '9';
  }
  constexpr std::string_view kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
  return std::ranges::find(kDevices, stem) != std::end(kDevices);
}

}  // namespace

std::string_view last_component(std::string_view path) {
  // Searches from the front again after each separator: "a\b/c" shrinks to "b/c", then to "c".
  for (size_t at; (at = find_any(path, kSeparators)) != kNone;) path.remove_prefix(at + 1);
  return path;
}

std::string_view folder_of(std::string_view path) {
  return path.substr(0, path.size() - last_component(path).size());
}

std::string with_trailing_backslash(std::string_view path) {
  const bool has_one = path.ends_with('\\') && last_component(path).empty();
  return std::string(path) + (has_one ? "" : "\\");
}

std::string_view without_trailing_separators(std::string_view path) {
  while (!path.empty() && last_component(path).empty()) path.remove_suffix(1);
  return path;
}

bool fits_in_file_name(std::string_view text) {
  return find_any(text, "\\/:*?\"<>|") == kNone &&
         std::ranges::none_of(bytes_of(text), [](u8 c) { return c < ' '; });
}

bool is_plain_file_name(std::string_view name) {
  // Bytes that are no GBK character come back from the round trip as "?", so such a name differs
  // from itself and is refused.
  return !name.empty() && !name.ends_with('.') && !name.ends_with(' ') && fits_in_file_name(name) &&
         !is_device_name(name) && gbk_from_utf8(utf8_from_gbk(name)) == name;
}

}  // namespace platform
