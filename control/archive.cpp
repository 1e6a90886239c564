#include "control/archive.h"

#include <zip.h>

#include <list>
#include <map>

#include "control/Rw_Utils.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace control {
namespace {

using platform::File;
using platform::FileError;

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

// Writes to a file all that `read(from, buffer, size)` gives.
template <typename From, typename Read>
bool save(From* from, Read read, const std::string& path) {
  File file(path, File::kReplace);
  char buffer[16384];
  zip_int64_t count = 0;
  while ((count = read(from, buffer, sizeof buffer)) > 0) file.write({buffer, static_cast<size_t>(count)});
  file.close();
  return count == 0;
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

bool ZipFolder(const std::string& folder, const std::vector<std::string>& names,
               const std::string& zip_file) try {
  std::list<std::string> contents;  // libzip reads them only when the archive is closed.
  const Source zipped = source_over({});
  Archive archive = open_archive(zipped, ZIP_TRUNCATE);
  if (!archive || names.empty()) return false;
  for (const std::string& name : names) {
    const std::string& content = contents.emplace_back(ReadFileToString(folder + name));
    if (!add_entry(archive.get(), name, content, platform::modification_time(folder + name))) return false;
  }
  if (zip_close(archive.get()) != 0) return false;
  std::ignore = archive.release();  // A successful close has freed it.

  return zip_source_open(zipped.get()) == 0 && save(zipped.get(), zip_source_read, zip_file);
} catch (const FileError&) {
  return false;
}

bool UnzipFile(const std::string& zip_file, const std::string& folder, std::vector<std::string>* names) try {
  const std::string bytes = ReadFileToString(zip_file);
  const Source source = source_over(bytes);
  const Archive archive = open_archive(source, ZIP_RDONLY);
  if (!archive) return false;

  std::map<std::string, std::string> extracted;  // By folded name, as the file system tells them apart.
  const auto count = static_cast<zip_uint64_t>(zip_get_num_entries(archive.get(), 0));
  for (zip_uint64_t index = 0; index < count; ++index) {
    const std::optional<std::string> name = landing_name_of(archive.get(), index);
    if (!name) return false;
    if (name->empty()) continue;
    // The read that reaches an entry's end compares its checksum.
    const Entry entry(zip_fopen_index(archive.get(), index, 0));
    if (!entry || !save(entry.get(), zip_fread, folder + *name)) return false;
    extracted.emplace(platform::to_lower(*name), *name);
  }
  names->clear();
  for (const auto& [folded, name] : extracted) names->push_back(name);
  return !names->empty();
} catch (const FileError&) {
  return false;
}

std::optional<std::string> landing_name(std::string_view entry_name, bool is_utf8) {
  const std::string path = is_utf8 ? platform::gbk_from_utf8(entry_name) : std::string(entry_name);
  const std::string_view name = platform::last_component(path);
  const bool is_folder = name.empty() && !path.empty();
  if (!is_folder && !platform::is_plain_file_name(name)) return std::nullopt;
  return std::string(name);
}

}  // namespace control
