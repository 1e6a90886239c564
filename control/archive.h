// Zip archives, built and read in memory. libzip sees only memory; the files go through the platform layer,
// which knows about GBK.
//
// A call keeps the bytes that it read until it has delivered them: the working folders are shared by every
// page and every thread, and what one call wrote there may have been replaced by another's before it is
// read back.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace control {

// A file as one call read it.
struct FileBytes {
  std::string name;
  std::string bytes;
  std::time_t modified = 0;
};

// An archive of exactly these files, in this order, deflated at level 6. None if there are none, or if libzip
// fails.
std::optional<std::string> ZipFiles(const std::vector<FileBytes>& files);

// Extracts the files of an archive straight into the folder, replacing what is there, and hands them back
// alphabetically, as they were written. An entry that is damaged, of an unknown method or has no fit name is
// passed over and never written. False if no file was extracted, or if one could not be written.
[[nodiscard]] bool UnzipFile(std::string_view archive, const std::string& folder,
                             std::vector<FileBytes>* files);

// The GBK name under which an entry lands: its last component, whichever separator it uses. That is empty for
// a folder's entry, and none if it is no plain file name. A name is GBK unless the archive flags it as UTF-8.
std::optional<std::string> landing_name(std::string_view entry_name, bool is_utf8);

}  // namespace control
