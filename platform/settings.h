// Stored settings: INI files, and the current user's part of the registry.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/types.h"

namespace platform {

// Sections and keys match whatever their letter case. A missing file, section or key reads as the empty text.
// The file holds GBK.
std::string read_ini(const std::string& path, const std::string& section, const std::string& key);
bool write_ini(const std::string& path, const std::string& section, const std::string& key,
               const std::string& value);

// A value that is absent is none; one of another type throws std::runtime_error.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  virtual std::optional<u32> number(const std::string& name) const = 0;
  virtual std::optional<std::string> text(const std::string& name) const = 0;
};

// Creates the key if it is missing. Null if it cannot be opened, which on POSIX is always.
std::unique_ptr<RegistryKey> open_user_key(const std::string& path);

}  // namespace platform
