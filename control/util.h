// Emptying a folder, padding a text, reading a setting.
#pragma once

#include <string>

namespace control {

// Deletes what is in the folder, subfolders included, and keeps the folder. It never follows a link. What
// cannot be deleted stays without a word, so callers must not count on the folder being empty.
void ClearDirectory(const std::string& folder);

// A longer text is not cut.
std::string PadRight(std::string text, char pad, size_t length);

// At most 259 bytes; empty if there is no such file, section or key.
std::string ReadIniString(const std::string& section, const std::string& key, const std::string& file_name);

}  // namespace control
