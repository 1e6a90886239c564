#include "platform/settings.h"

#include <iterator>

#include "platform/files.h"
#include "platform/text.h"

namespace platform {
namespace {

using Lines = std::vector<std::string>;

Lines read_lines(const std::string& path) {
  Lines lines;
  const std::string text = file_exists(path) ? File(path, File::kRead).read() : "";
  for (std::string_view rest = text; !rest.empty();) {
    const Halves halves = cut(rest, "\n");
    lines.emplace_back(trim(halves.before));
    rest = halves.after;
  }
  return lines;
}

Lines::iterator find_section(Lines& lines, const std::string& section) {
  const std::string heading = "[" + section + "]";
  return std::ranges::find_if(lines,
                              [&](const std::string& line) { return equal_ignoring_case(line, heading); });
}

// The key's line in the section that begins at `heading`, or the end.
Lines::iterator find_key(Lines& lines, Lines::iterator heading, const std::string& key) {
  for (auto line = heading; line != lines.end() && (line == heading || !line->starts_with('[')); ++line) {
    if (equal_ignoring_case(trim(cut(*line, "=").before), key)) return line;
  }
  return lines.end();
}

}  // namespace

std::string read_ini(const std::string& path, const std::string& section, const std::string& key) try {
  Lines lines = read_lines(path);
  const auto line = find_key(lines, find_section(lines, section), key);
  return line == lines.end() ? "" : std::string(trim(cut(*line, "=").after));
} catch (const FileError&) {
  return {};
}

bool write_ini(const std::string& path, const std::string& section, const std::string& key,
               const std::string& value) try {
  Lines lines = read_lines(path);
  auto heading = find_section(lines, section);
  if (heading == lines.end()) heading = lines.insert(heading, "[" + section + "]");
  auto line = find_key(lines, heading, key);
  if (line == lines.end()) line = lines.emplace(std::next(heading));
  *line = key + "=" + value;

  File file(path, File::kReplace);
  for (const std::string& text : lines) file.write(text + "\r\n");
  file.close();
  return true;
} catch (const FileError&) {
  return false;
}

std::unique_ptr<RegistryKey> open_user_key(const std::string& /*path*/) { return nullptr; }

}  // namespace platform
