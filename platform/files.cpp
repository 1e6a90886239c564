#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

#include "platform/system_info.h"

namespace platform {
namespace {

// A guess: the file may be changing, or be no file of a size at all.
size_t bytes_left(std::FILE* stream) {
  const long position = std::ftell(stream);
  if (position < 0 || std::fseek(stream, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(stream);
  std::fseek(stream, position, SEEK_SET);
  return end > position && end < INT_MAX ? static_cast<size_t>(end - position) : 0;
}

}  // namespace

File::File(std::string path, Mode mode) : path_(std::move(path)), stream_(open_stream(path_, mode)) {
  if (!stream_) fail(mode >= kReplace ? "create" : "open");
}

std::string File::read(size_t most) {
  std::string bytes;
  // Growing by doubling would need thrice the size of a large file, which a 32-bit process may not have.
  bytes.reserve(std::min(most, bytes_left(stream_.get())));
  char piece[16384];
  while (bytes.size() < most && !std::feof(stream_.get())) {
    const size_t count = std::fread(piece, 1, std::min(sizeof piece, most - bytes.size()), stream_.get());
    if (std::ferror(stream_.get())) fail("read");
    bytes.append(piece, count);
  }
  return bytes;
}

void File::write(std::string_view bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream_.get()) != bytes.size())
    fail("write");
}

void File::seek_to_end() {
  if (std::fseek(stream_.get(), 0, SEEK_END) != 0) fail("seek in");
}

void File::close() {
  // Not every C library's fclose reports a failure of the flush that it does itself.
  if (std::fflush(stream_.get()) != 0 || std::fclose(stream_.release()) != 0) fail("write");
}

bool write_file(const std::string& path, std::string_view bytes) {
  return write_whole_file(path, bytes) == Written::kWhole;
}

Written write_whole_file(const std::string& path, std::string_view bytes) {
  std::optional<File> file;
  try {
    file.emplace(path, File::kReplace);
  } catch (const FileError&) {
    return Written::kNotOpened;
  }
  try {
    file->write(bytes);
    file->close();
  } catch (const FileError&) {
    return Written::kCutShort;
  }
  return Written::kWhole;
}

void File::fail(const char* action) const {
  // Taken first, as much of what follows a failure sets the thread's last error anew.
  std::string system_reason = last_error_text();
  const std::string reason = std::generic_category().message(errno);
  throw FileError(std::string("Cannot ") + action + " file \"" + path_ + "\": " + reason,
                  std::move(system_reason));
}

}  // namespace platform
