// Zip archives. libzip sees only memory; the files go through the platform layer, which knows about GBK.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace control {

// Writes an archive of exactly these files of the folder, under these names, deflated at level 6. False if
// there are none, or if any of them or the archive itself fails.
[[nodiscard]] bool ZipFolder(const std::string& folder, const std::vector<std::string>& names,
                             const std::string& zip_file);

// Extracts every file of an archive straight into the folder, replacing what is there, and lists their names
// alphabetically. False if there is none, or if any is damaged, cannot be written or has no fit name.
[[nodiscard]] bool UnzipFile(const std::string& zip_file, const std::string& folder,
                             std::vector<std::string>* names);

// The GBK name under which an entry lands: its last component, whichever separator it uses. That is empty for
// a folder's entry, and none if it is no plain file name. A name is GBK unless the archive flags it as UTF-8.
std::optional<std::string> landing_name(std::string_view entry_name, bool is_utf8);

}  // namespace control
