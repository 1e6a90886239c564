#include "control/archive.h"

#include <zip.h>

#include <map>

#include "control/workspace.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace control {
namespace {

using Source = platform::Handle<zip_source_t, zip_source_free>;
using Archive = platform::Handle<zip_t, zip_discard>;
using Entry = platform::Handle<zip_file_t, zip_fclose>;

constexpr zip_uint32_t kDeflateLevel = 6;

// The bytes must outlive the source.
Source source_over(std::string_view bytes) {
  return Source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, nullptr));
}

// The archive takes a reference of its own, so the source stays the caller's.
Archive open_archive(const Source& source, int flags) {
  Archive archive(source ? zip_open_from_source(source.get(), flags, nullptr) : nullptr);
  if (archive) zip_source_keep(source.get());
  return archive;
}

bool add_entry(zip_t* archive, const std::string& name, std::string_view content, std::time_t modified) {
  const Source source = source_over(content);
  const zip_int64_t added = source ? zip_file_add(archive, name.c_str(), source.get(), 0) : -1;
  if (added < 0) return false;
  zip_source_keep(source.get());
  const auto index = static_cast<zip_uint64_t>(added);
  return zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, kDeflateLevel) == 0 &&
         zip_file_set_mtime(archive, index, modified, 0) == 0;
}

// All that `read(from, buffer, size)` gives, or none if it fails on the way, as it does at the end of an
// entry whose checksum is wrong.
template <typename From, typename Read>
std::optional<std::string> read_all(From* from, Read read, size_t expected_size = 0) {
  std::string bytes;
  bytes.reserve(expected_size);
  char buffer[65536];
  zip_int64_t count = 0;
  while ((count = read(from, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(count));
  if (count != 0) return std::nullopt;
  return bytes;
}

std::optional<std::string> landing_name_of(zip_t* archive, zip_uint64_t index) {
  const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
  const char* strict = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
  if (!raw || !strict) return std::nullopt;
  // libzip does not show the flag, but a strict reading changes just those names that lack it. Its guess
  // would not do: some GBK names are valid UTF-8 too.
  return landing_name(raw, std::string_view(raw) == strict);
}

}  // namespace

std::optional<std::string> ZipFiles(const std::vector<FileBytes>& files) {
  const Source zipped = source_over({});
  Archive archive = open_archive(zipped, ZIP_TRUNCATE);
  if (!archive || files.empty()) return std::nullopt;
  for (const FileBytes& file : files) {
    if (!add_entry(archive.get(), file.name, file.bytes, file.modified)) return std::nullopt;
  }
  if (zip_close(archive.get()) != 0) return std::nullopt;
  std::ignore = archive.release();  // A successful close has freed it.

  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(zipped.get(), &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
      zip_source_open(zipped.get()) != 0) {
    return std::nullopt;
  }
  std::optional<std::string> bytes = read_all(zipped.get(), zip_source_read, static_cast<size_t>(stat.size));
  zip_source_close(zipped.get());
  return bytes;
}

bool UnzipFile(std::string_view archive_bytes, const std::string& folder, std::vector<FileBytes>* files) {
  const Source source = source_over(archive_bytes);
  const Archive archive = open_archive(source, ZIP_RDONLY);
  files->clear();
  if (!archive) return false;

  std::map<std::string, FileBytes> extracted;  // By folded name, as the file system tells them apart.
  const auto count = static_cast<zip_uint64_t>(zip_get_num_entries(archive.get(), 0));
  for (zip_uint64_t index = 0; index < count; ++index) {
    const std::optional<std::string> name = landing_name_of(archive.get(), index);
    if (!name || name->empty()) continue;
    // The read that reaches an entry's end compares its checksum, so nothing is written before it.
    const Entry entry(zip_fopen_index(archive.get(), index, 0));
    std::optional<std::string> bytes = entry ? read_all(entry.get(), zip_fread) : std::nullopt;
    if (!bytes) continue;
    if (!try_for_a_moment([&] { return platform::write_file(folder + *name, *bytes); })) return false;
    // A later entry of the same name replaces the file's content, and keeps its name.
    const auto place = extracted.try_emplace(platform::to_lower(*name), FileBytes{*name, {}, 0}).first;
    place->second.bytes = std::move(*bytes);
  }
  for (auto& [folded, file] : extracted) files->push_back(std::move(file));
  return !files->empty();
}

std::optional<std::string> landing_name(std::string_view entry_name, bool is_utf8) {
  const std::string path = is_utf8 ? platform::gbk_from_utf8(entry_name) : std::string(entry_name);
  const std::string_view name = platform::last_component(path);
  const bool is_folder = name.empty() && !path.empty();
  if (!is_folder && !platform::is_plain_file_name(name)) return std::nullopt;
  return std::string(name);
}

}  // namespace control
