#include "control/archive.h"

#include <zip.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <new>

#include "control/workspace.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/types.h"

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

bool add_entry(zip_t* archive, const std::string& name, std::string_view content, i64 modified) {
  const Source source = source_over(content);
  const zip_int64_t added = source ? zip_file_add(archive, name.c_str(), source.get(), 0) : -1;
  if (added < 0) return false;
  zip_source_keep(source.get());
  const auto index = static_cast<zip_uint64_t>(added);
  return zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, kDeflateLevel) == 0 &&
         zip_file_set_mtime(archive, index, static_cast<std::time_t>(modified), 0) == 0;
}

// Deflate's worst case, a few bytes for each stored block, and room for the headers.
constexpr size_t kRoomPerEntry = 128;
constexpr size_t kRoomOfTheEnd = 64;
size_t deflated_bound(size_t size) { return size + size / 2048 + 64; }

// Where libzip writes the archive: straight into a string of ours, which the caller takes over. An archive in
// libzip's own buffer would have to be copied out of it once more, and be held twice for a moment.
class Sink {
 public:
  explicit Sink(std::string room) : bytes_(std::move(room)) {
    bytes_.clear();
    zip_error_init(&error_);
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() { zip_error_fini(&error_); }

  // Must not outlive the sink.
  Source source() { return Source(zip_source_function_create(&Sink::command, this, nullptr)); }
  std::string take() { return std::move(bytes_); }

 private:
  // No exception may cross libzip.
  static zip_int64_t command(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    Sink& sink = *static_cast<Sink*>(self);
    try {
      return sink.on(data, length, command);
    } catch (const std::exception&) {
      zip_error_set(&sink.error_, ZIP_ER_MEMORY, 0);
      return -1;
    }
  }

  zip_int64_t on(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_WRITABLE;
      case ZIP_SOURCE_STAT: {
        auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (!stat) return -1;
        zip_stat_init(stat);
        stat->size = bytes_.size();
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof *stat;
      }
      case ZIP_SOURCE_OPEN: read_at_ = 0; return 0;
      case ZIP_SOURCE_READ: {
        const size_t count = std::min(static_cast<size_t>(length), bytes_.size() - read_at_);
        std::copy_n(bytes_.data() + read_at_, count, static_cast<char*>(data));
        read_at_ += count;
        return static_cast<zip_int64_t>(count);
      }
      case ZIP_SOURCE_SEEK: return seek(read_at_, data, length);
      case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(read_at_);
      case ZIP_SOURCE_BEGIN_WRITE:
      case ZIP_SOURCE_ROLLBACK_WRITE:
      case ZIP_SOURCE_REMOVE:
        bytes_.clear();
        write_at_ = 0;
        return 0;
      case ZIP_SOURCE_WRITE: {
        const auto* from = static_cast<const char*>(data);
        const auto count = static_cast<size_t>(length);
        // libzip goes back only to complete a header that it wrote before.
        const size_t over = std::min(count, bytes_.size() - write_at_);
        std::copy_n(from, over, bytes_.data() + write_at_);
        bytes_.append(from + over, count - over);
        write_at_ += count;
        return static_cast<zip_int64_t>(count);
      }
      case ZIP_SOURCE_SEEK_WRITE: return seek(write_at_, data, length);
      case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(write_at_);
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_COMMIT_WRITE:
      case ZIP_SOURCE_FREE: return 0;
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, length);
      default: zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }

  zip_int64_t seek(size_t& position, void* data, zip_uint64_t length) {
    const zip_int64_t offset = zip_source_seek_compute_offset(position, bytes_.size(), data, length, &error_);
    if (offset < 0) return -1;
    position = static_cast<size_t>(offset);
    return 0;
  }

  std::string bytes_;
  size_t read_at_ = 0, write_at_ = 0;
  zip_error_t error_;
};

// The entry's name as GBK, however little of a file name it is, and whether it can land.
struct EntryName {
  std::string whole;
  std::optional<std::string> landing;
};

EntryName name_of(zip_t* archive, zip_uint64_t index) {
  const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
  const char* strict = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
  if (!raw || !strict) return {raw ? raw : "", std::nullopt};
  // libzip does not show the flag, but a strict reading changes just those names that lack it. Its guess
  // would not do: some GBK names are valid UTF-8 too.
  const bool is_utf8 = std::string_view(raw) == strict;
  return {is_utf8 ? platform::gbk_from_utf8(raw) : raw, landing_name(raw, is_utf8)};
}

// Stored and deflated entries are the ones that can be read.
bool is_readable(zip_t* archive, zip_uint64_t index) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  return zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_COMP_METHOD) &&
         (stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE);
}

// How an entry came out of the archive into its file.
enum class Poured {
  kWhole,
  kUntouched,  // It could not be read, or its file not be opened: the file is as it was.
  kLost,       // It did not arrive whole, and its file is gone.
};

// The file, created or replaced. In a working folder, one that does not open is tried again for a moment.
std::optional<platform::File> create(const std::string& path, bool in_working_folder) {
  std::optional<platform::File> file;
  const auto attempt = [&] {
    try {
      file.emplace(path, platform::File::kReplace);
      return platform::Written::kWhole;
    } catch (const platform::FileError&) {
      return platform::Written::kNotOpened;
    }
  };
  if (in_working_folder) {
    std::ignore = try_for_a_moment(attempt);
  } else {
    attempt();
  }
  return file;
}

// Pours the content of the entry into the file one block at a time, so that no more of it is held than a
// block, however large it is or says it is. It is read from the first byte to the last, so that its checksum
// is compared at its end; the sizes that its headers state count for nothing.
Poured pour(zip_t* archive, zip_uint64_t index, const std::string& path, bool in_working_folder) {
  // Large enough that the calls cost nothing beside the inflating and the writing.
  constexpr size_t kBlock = 1 << 20;
  if (!is_readable(archive, index)) return Poured::kUntouched;
  const Entry entry(zip_fopen_index(archive, index, 0));
  if (!entry) return Poured::kUntouched;
  std::optional<platform::File> file;
  try {
    std::vector<char> block(kBlock);
    file = create(path, in_working_folder);
    if (!file) return Poured::kUntouched;
    zip_int64_t count = 0;
    while ((count = zip_fread(entry.get(), block.data(), block.size())) > 0)
      file->write({block.data(), static_cast<size_t>(count)});
    if (count == 0) {
      file->close();
      return Poured::kWhole;
    }
  } catch (const platform::FileError&) {
    // The disk is full, or a limit of file size is reached.
  } catch (const std::bad_alloc&) {
    if (!file) return Poured::kUntouched;
  }
  file.reset();  // Closed first: an open file cannot be removed everywhere.
  platform::remove_file(path);
  return Poured::kLost;
}

// The modification time of the extended timestamp in the entry's own header, if it has one.
std::optional<u32> extended_time(zip_t* archive, zip_uint64_t index) {
  constexpr zip_uint16_t kExtendedTimestamp = 0x5455;
  constexpr zip_uint8_t kHasModification = 1;
  zip_uint16_t length = 0;
  const zip_uint8_t* field =
      zip_file_extra_field_get_by_id(archive, index, kExtendedTimestamp, 0, &length, ZIP_FL_LOCAL);
  if (!field || length < 5 || !(field[0] & kHasModification)) return std::nullopt;
  return field[1] | u32{field[2]} << 8 | u32{field[3]} << 16 | u32{field[4]} << 24;
}

// Whether a DOS time, as libzip gives it, is from 2038-01-18 on, local time. libzip makes it with mktime,
// which fails with a 32-bit time_t from 2038-01-19 on; no DOS time is the last second of 1969.
bool is_from_2038(std::time_t dos_time) {
  constexpr std::time_t kFailed = -1;
  std::tm from_2038{};
  from_2038.tm_year = 2038 - 1900;
  from_2038.tm_mday = 18;
  from_2038.tm_isdst = -1;  // Whatever the zone says.
  return dos_time == kFailed || dos_time >= std::mktime(&from_2038);
}

// As unzip takes it: the Unix time of the extended timestamp if it has one, else the DOS time, which is local
// time in steps of two seconds. The timestamp is unsigned, but one of 2^31 seconds or more (2038-01-19 on)
// counts only beside a DOS time from 2038 on: unzip takes it for a time before 1970 otherwise, and keeps the
// DOS time.
i64 modified(zip_t* archive, zip_uint64_t index) {
  constexpr u32 kFrom2038 = 0x80000000;
  zip_stat_t stat;
  zip_stat_init(&stat);
  const bool has_dos_time = zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_MTIME);
  const std::time_t dos_time = has_dos_time ? stat.mtime : 0;
  const std::optional<u32> extended = extended_time(archive, index);
  if (extended && (*extended < kFrom2038 || (has_dos_time && is_from_2038(dos_time)))) return *extended;
  return dos_time;
}

}  // namespace

size_t ZipSizeBound(const std::vector<FileBytes>& files) {
  size_t bound = kRoomOfTheEnd;
  for (const FileBytes& file : files)
    bound += deflated_bound(file.bytes.size()) + 2 * file.name.size() + kRoomPerEntry;
  return bound;
}

std::optional<std::string> ZipFiles(const std::vector<FileBytes>& files, std::string room) {
  if (room.capacity() < ZipSizeBound(files)) room.reserve(ZipSizeBound(files));
  Sink sink(std::move(room));
  const Source zipped = sink.source();
  Archive archive = open_archive(zipped, ZIP_TRUNCATE);
  if (!archive || files.empty()) return std::nullopt;
  for (const FileBytes& file : files) {
    if (!add_entry(archive.get(), file.name, file.bytes, file.modified)) return std::nullopt;
  }
  if (zip_close(archive.get()) != 0) return std::nullopt;
  std::ignore = archive.release();  // A successful close has freed it.
  return sink.take();
}

Unzipped UnzipFile(std::string_view archive_bytes, const std::string& folder) {
  const Source source = source_over(archive_bytes);
  const Archive archive = open_archive(source, ZIP_RDONLY);
  Unzipped unzipped;
  if (!archive) return unzipped;

  std::map<std::string, ZippedFile> landed;  // By folded name, as the file system tells them apart.
  const auto count = static_cast<zip_uint64_t>(zip_get_num_entries(archive.get(), 0));
  for (zip_uint64_t index = 0; index < count; ++index) {
    const EntryName name = name_of(archive.get(), index);
    if (name.landing && name.landing->empty()) continue;  // A folder.
    const std::string file = name.landing ? folder + *name.landing : std::string();
    const Poured poured = name.landing ? pour(archive.get(), index, file, true) : Poured::kUntouched;
    if (poured != Poured::kWhole) {
      unzipped.passed_over.push_back(name.whole);
      // An earlier entry of the name went with the file.
      if (poured == Poured::kLost) landed.erase(platform::folded_name(*name.landing));
      continue;
    }
    const i64 time = modified(archive.get(), index);
    platform::set_modification_time(file, time);
    ZippedFile& landing =
        landed.try_emplace(platform::folded_name(*name.landing), ZippedFile{*name.landing, index, time})
            .first->second;
    landing.entry = index;
    landing.modified = time;
  }
  for (auto& [folded, file] : landed) unzipped.files.push_back(std::move(file));
  return unzipped;
}

bool UnzipEntry(std::string_view archive_bytes, unsigned long long entry, const std::string& file) {
  const Source source = source_over(archive_bytes);
  const Archive archive = open_archive(source, ZIP_RDONLY);
  if (!archive) return false;
  // Poured beside the file and put in its place only once whole, so that a file that the user agreed to have
  // replaced is not lost to a copy that does not arrive.
  const std::string staged = platform::name_beside(file);
  if (pour(archive.get(), entry, staged, false) != Poured::kWhole) return false;
  if (platform::replace_file(staged, file)) return true;
  platform::remove_file(staged);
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
