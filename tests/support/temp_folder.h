// A folder of a test's own, which goes with all that is in it. Names are UTF-8 here, like the tests' sources.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text.h"

namespace support {

inline std::string gbk(std::string_view text) { return platform::gbk_from_utf8(text); }
inline std::string utf8(std::string_view text) { return platform::utf8_from_gbk(text); }

class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  // Something in the folder, as the libraries take it: in GBK, and on Windows with a drive.
  std::string path(std::string_view name) const;
  // The same for the programs of the Linux host.
  std::string host_path(std::string_view name) const { return root_ + "/" + std::string(name); }

  // Creates the folders on the way.
  void write(std::string_view name, std::string_view bytes) const;
  // "(missing)" if there is no such file.
  std::string read(std::string_view name) const;
  // Sorted.
  std::vector<std::string> list(std::string_view folder) const;

 private:
  std::string root_;
};

// Makes a folder of the test's own the current one, for the files that a library writes there.
class InOwnFolder {
 public:
  InOwnFolder();
  InOwnFolder(const InOwnFolder&) = delete;
  InOwnFolder& operator=(const InOwnFolder&) = delete;
  ~InOwnFolder() { std::filesystem::current_path(before_); }

  TempFolder folder;

 private:
  std::filesystem::path before_;
};

}  // namespace support
