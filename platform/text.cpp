#include "platform/text.h"

#include "platform/types.h"

namespace platform {

size_t first_character_size(std::string_view text) {
  const Bytes bytes = bytes_of(text);
  const bool leads = bytes[0] >= 0x81 && bytes[0] <= 0xFE;
  return leads && bytes.size() > 1 && bytes[1] >= 0x40 ? 2 : 1;
}

size_t find_any(std::string_view text, std::string_view characters) {
  for (size_t at = 0; at < text.size(); at += first_character_size(text.substr(at))) {
    if (characters.find(text[at]) != std::string_view::npos) return at;
  }
  return std::string_view::npos;
}

std::string to_lower(std::string_view text) {
  std::string folded(text);
  for (size_t at = 0; at < text.size(); at += first_character_size(text.substr(at))) {
    if (text[at] >= 'A' && text[at] <= 'Z') folded[at] = static_cast<char>(text[at] - 'A' + 'a');
  }
  return folded;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && to_lower(a) == to_lower(b);
}

std::string_view trim(std::string_view text) {
  const auto is_blank = [](char c) { return static_cast<u8>(c) <= ' '; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string zero_padded(int number, size_t width) {
  const std::string digits = std::to_string(number);
  return std::string(width - std::min(width, digits.size()), '0') + digits;
}

Halves cut(std::string_view text, std::string_view separator) {
  const size_t at = text.find(separator);
  if (at == std::string_view::npos) return {text, {}, false};
  return {text.substr(0, at), text.substr(at + separator.size()), true};
}

void copy_text_cut(std::string_view text, char* field, size_t room) {
  if (room == 0) return;
  size_t kept = 0;
  while (kept < text.size()) {
    const size_t next = kept + first_character_size(text.substr(kept));
    if (next > room - 1) break;
    kept = next;
  }
  std::fill(std::copy_n(text.begin(), kept, field), field + room, '\0');
}

}  // namespace platform
