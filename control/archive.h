// Zip archives, built and read in memory. libzip sees only memory; the files go through the platform layer,
// which knows about GBK.
//
// A call keeps the bytes that it read until it has delivered them: the working folders are shared by every
// page and every thread, and what one call wrote there may have been replaced by another's before it is
// read back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace control {

// A file as one call read it.
struct FileBytes {
  std::string name;
  std::string bytes;
  i64 modified = 0;  // Seconds since 1970.
};

// The most bytes that ZipFiles makes of these files.
size_t ZipSizeBound(const std::vector<FileBytes>& files);

// An archive of exactly these files, in this order, deflated at level 6. None if there are none, or if libzip
// fails. It is written straight into `room`, whose capacity the caller may have made larger still for what it
// turns the archive into.
std::optional<std::string> ZipFiles(const std::vector<FileBytes>& files, std::string room = {});

// A file that has landed from an archive: the entry that holds its content, and when it was last written.
struct ZippedFile {
  std::string name;
  unsigned long long entry;
  i64 modified;
};

struct Unzipped {
  // Each name once, in the order of their folded names: a later entry of a name, or of one that differs only
  // in its capitals, replaces the content and keeps the first name.
  std::vector<ZippedFile> files;
  // The names of the entries that did not land, as the archive gives them, in its order.
  std::vector<std::string> passed_over;
};

// Extracts the files of an archive straight into the folder, replacing what is there, each with the time that
// the archive gives it. Each is written as it is inflated, a block at a time, so that memory does not grow
// with an entry, and its checksum is compared at its end. An entry that is damaged, of a method other than
// stored or deflated, has no fit name, or cannot be written whole (a full disk, no memory) is passed over,
// and leaves no file. Folders' entries are neither.
Unzipped UnzipFile(std::string_view archive, const std::string& folder);

// Writes the content of an entry of the archive into the file, which it creates or replaces, in the same way.
// False if it does not arrive whole; then the file is as it was, and nothing else is left.
bool UnzipEntry(std::string_view archive, unsigned long long entry, const std::string& file);

// The GBK name under which an entry lands: its last component, whichever separator it uses. That is empty for
// a folder's entry, and none if it is no plain file name. A name is GBK unless the archive flags it as UTF-8.
std::optional<std::string> landing_name(std::string_view entry_name, bool is_utf8);

}  // namespace control
