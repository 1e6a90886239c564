#include "control/util.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/settings.h"

namespace control {

void ClearDirectory(const std::string& folder) {
  for (const platform::FolderEntry& entry : platform::list_folder(folder)) {
    const std::string path = platform::with_trailing_backslash(folder) + entry.name;
    if (entry.is_plain_folder) {
      ClearDirectory(path);
      platform::remove_empty_folder(path);
    } else {
      platform::remove_file(path);
    }
  }
}

std::string PadRight(std::string text, char pad, size_t length) {
  if (text.size() < length) text.resize(length, pad);
  return text;
}

std::string ReadIniString(const std::string& section, const std::string& key, const std::string& file_name) {
  constexpr size_t kLongestValue = 259;
  return platform::read_ini(file_name, section, key).substr(0, kLongestValue);
}

}  // namespace control
