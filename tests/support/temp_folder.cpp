/*
 * Makes a randomly named folder under /tmp and gives the files in it two spellings: the host's,
 * with slashes, and the libraries', in GBK with backslashes and, on Windows, the Z: drive.
 * Creation and removal use the host's spelling behind that drive; writing, reading and listing go
 * through path().
 */
#include "tests/support/temp_folder.h"

#include <filesystem>
#include <random>

#include "platform/files.h"
#include "platform/paths.h"

namespace support {
namespace {

using platform::File;

#ifdef _WIN32
constexpr char kHostDrive[] = "Z:";  // Where Wine shows the host's files.
#else
constexpr char kHostDrive[] = "";
#endif

}  // namespace

TempFolder::TempFolder() {
  std::random_device random;
  // create_directory returns false for a folder that exists, so a name already taken is drawn
  // again rather than shared.
  do {
    root_ = "/tmp/yarnwick-" + std::to_string(random());
  } while (!std::filesystem::create_directory(kHostDrive + root_));
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(kHostDrive + root_, ignored);
}

std::string TempFolder::path(std::string_view name) const {
  std::string text = kHostDrive + host_path(name);
  std::ranges::replace(text, '/', '\\');
  return gbk(text);
}

void TempFolder::write(std::string_view name, std::string_view bytes) const {
  platform::create_folders(std::string(platform::folder_of(path(name))));
  File file(path(name), File::kReplace);
  file.write(bytes);
  file.close();
}

std::string TempFolder::read(std::string_view name) const {
  return platform::file_exists(path(name)) ? File(path(name), File::kRead).read() : "(missing)";
}

std::vector<std::string> TempFolder::list(std::string_view folder) const {
  std::vector<std::string> names;
  for (const platform::FolderEntry& entry : platform::list_folder(path(folder)))
    names.push_back(utf8(entry.name));
  std::ranges::sort(names);
  return names;
}

InOwnFolder::InOwnFolder() : before_(std::filesystem::current_path()) {
  // The destructor moves back out before `folder` is removed.
  std::filesystem::current_path(kHostDrive + folder.host_path(""));
}

}  // namespace support
