// Files as the system lets a program have them: who may open them, and reads and writes that come up short.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/types.h"

#include "tests/support/temp_folder.h"

namespace support {

// POSIX: the mode is 600. Windows: the access list lets in the present user, and no one else but the system.
bool is_for_its_owner_alone(const TempFolder& folder, std::string_view name);

// Puts in the folder, under the name, a file that reads fewer bytes than its size: a link to a text of the
// kernel's, whose size is a page. Throws if the host has none that reads short.
void make_short_reading_file(const TempFolder& folder, std::string_view name);

#ifdef _WIN32
// The short name that a file of this long name gets once it is created in an empty folder, found in a folder
// of its own that goes again.
std::string short_name_of_a_new(const TempFolder& folder, const std::string& name);

// Holds a file open as another program may hold it: others may read it, but not write, rename, replace or
// delete it while it is held.
class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path);
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  ~HeldOpen();

 private:
  void* handle_;
};
#else
// The call's result, made while a write past `limit` bytes of any file fails, as on a full disk, rather than
// ending the process. The call may lower the limit further, but only the soft one (`rlim_cur`).
i32 with_file_size_limit(u64 limit, const std::function<i32()>& call);
#endif

}  // namespace support
