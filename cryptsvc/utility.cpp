#include "cryptsvc/utility.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "cryptsvc/include/Kvracrpt.h"
#include "cryptsvc/messages.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace cryptsvc {
namespace {

// Files go in and out in pieces of this size, so that no second copy of a large file is made.
constexpr size_t kPiece = size_t{1} << 20;
constexpr i32 kLastErrorRoom = 1000;
// Shorter paths, such as "C:", are drives.
constexpr size_t kShortestFolder = 3;

bool is_blank(std::string_view line) { return platform::trim(line).empty(); }

// For ReadFirstLine: a text file's line without its line break.
bool read_line(std::FILE* stream, std::string* line) {
  line->clear();
  int character = 0;
  while ((character = std::fgetc(stream)) != EOF && character != '\n')
    line->push_back(static_cast<char>(character));
  if (std::ferror(stream)) throw platform::FileError("Cannot read a token file");
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return character != EOF || !line->empty();
}

}  // namespace

std::string PadLeft(std::string_view text, i32 width, char pad) {
  std::string padded(platform::trim(text));
  if (static_cast<i64>(padded.size()) < width)
    padded.insert(0, static_cast<size_t>(width) - padded.size(), pad);
  return padded;
}

std::string RightStr(std::string_view text, i32 count) {
  const size_t kept = std::min(text.size(), static_cast<size_t>(std::max(count, 0)));
  return std::string(text.substr(text.size() - kept));
}

std::string LeftStr(std::string_view text, i32 count) {
  return std::string(text.substr(0, static_cast<size_t>(std::max(count, 0))));
}

std::string TodayStr() {
  const platform::LocalTime now = platform::local_time();
  return platform::zero_padded(now.year, 4) + platform::zero_padded(now.month, 2) +
         platform::zero_padded(now.day, 2);
}

i32 ReadFileData(const std::string& file, u8* buffer, i32 offset, i32 count) {
  if (offset < 0 || count < 0) return 0;
  i64 total = 0;
  try {
    platform::File input(file, platform::File::kRead);
    for (i64 skipped = 0; skipped < offset;) {
      const std::string piece = input.read(std::min<size_t>(kPiece, static_cast<size_t>(offset - skipped)));
      if (piece.empty()) return 0;
      skipped += static_cast<i64>(piece.size());
    }
    while (total < count) {
      const std::string piece = input.read(std::min<size_t>(kPiece, static_cast<size_t>(count - total)));
      if (piece.empty()) break;
      std::copy(piece.begin(), piece.end(), buffer + total);
      total += static_cast<i64>(piece.size());
    }
  } catch (const platform::FileError&) {
    // What was read before the failure counts.
  }
  return static_cast<i32>(total);
}

i32 WriteFileData(const std::string& file, const u8* data, i32 length) {
  i32 written = 0;
  try {
    // The new file takes the old one's place only when it is whole: a write that fails, on a full disk or
    // with the data read from the file itself, leaves the file as it was.
    platform::StagedFile output(file);
    while (written < length) {
      const size_t piece = std::min(kPiece, static_cast<size_t>(length - written));
      output.write({reinterpret_cast<const char*>(data) + written, piece});
      written += static_cast<i32>(piece);
    }
    output.close();
    if (!output.put_in_place()) return -1;
  } catch (const platform::FileError&) {
    // A file whose close failed is not written, however much went in.
    return written < length ? written : -1;
  }
  return written;
}

i32 WriteFilesData(std::initializer_list<OutputFile> outputs) {
  std::vector<std::unique_ptr<platform::StagedFile>> staged;
  for (const OutputFile& output : outputs) {
    try {
      staged.push_back(std::make_unique<platform::StagedFile>(output.file));
      staged.back()->write(text_of(output.data));
      staged.back()->close();
    } catch (const platform::FileError&) {
      return output.failure;
    }
  }
  std::vector<platform::StagedFile*> files(staged.size());
  std::ranges::transform(staged, files.begin(), &std::unique_ptr<platform::StagedFile>::get);
  const std::optional<size_t> failed = platform::StagedFile::put_all_in_place(files);
  return failed ? std::data(outputs)[*failed].failure : 0;
}

i32 LoadWholeFile(const char* file, void** block, i32* size) {
  *block = nullptr;
  *size = 0;
  if (!file || !platform::file_exists(file)) return ERR_ENCODE_INPUT_MISSING;
  *size = GetFileSizeOf(file);
  if (*size < 0) return ERR_READ_FILE;
  // The block has a byte more than the file, which a size in i32 has no room for after 2 GiB - 1.
  if (*size == std::numeric_limits<i32>::max() || !AllocBlock(block, *size + 1)) return ERR_OUT_OF_MEMORY;
  if (ReadFileData(file, static_cast<u8*>(*block), 0, *size) < *size) return ERR_READ_FILE;
  return 0;
}

i32 GetFileSizeOf(const std::string& file) {
  const std::optional<u64> size = platform::file_size(file);
  if (!size || *size > u64{std::numeric_limits<i32>::max()}) return -1;
  return static_cast<i32>(*size);
}

bool WriteBlockToFile(platform::Dialogs& dialogs, const std::string& file, const u8* data, i32 length,
                      bool replace) {
  const bool appending = !replace && platform::file_exists(file);
  const std::string_view bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(std::max(length, 0)));
  try {
    if (appending) {
      platform::File output(file, platform::File::kReadAndWrite);
      output.seek_to_end();
      output.write(bytes);
      output.close();
    } else {
      // A new file takes the place of one that was there only once it is whole.
      platform::StagedFile output(file);
      output.write(bytes);
      output.close();
      if (!output.put_in_place())
        throw platform::FileError("Cannot replace file \"" + file + "\"", platform::last_error_text());
    }
    return true;
  } catch (const platform::FileError& error) {
    ShowInfo(dialogs, error.system_reason().empty() ? text::kNoErrorText() : error.system_reason());
    return false;
  }
}

bool ReadFirstLine(const std::string& file, std::string* line, bool first_only) {
  if (!platform::file_exists(file)) return false;
  const platform::Handle<std::FILE, std::fclose> stream(platform::open_stream(file, platform::File::kRead));
  if (!stream) return false;
  line->clear();
  if (first_only) {
    read_line(stream.get(), line);
    return true;
  }
  while (read_line(stream.get(), line)) {
    if (!is_blank(*line)) return true;
  }
  return false;
}

bool DirectoryExists(const std::string& path) { return platform::is_folder(path); }

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  // The missing folders from the deepest up to the first that exists, or to a drive, which is taken as there:
  // a loop that takes a separator off or a folder away at each turn, so that no path can keep it going.
  std::vector<std::string> missing;
  for (std::string_view folder = platform::without_trailing_separators(path);
       folder.size() >= kShortestFolder && !DirectoryExists(std::string(folder));
       folder = platform::without_trailing_separators(platform::folder_of(folder))) {
    missing.emplace_back(folder);
  }
  // A level that cannot be made, such as one under a file, is the failure.
  return std::all_of(missing.rbegin(), missing.rend(), [](const std::string& folder) {
    return platform::create_folders(folder) && DirectoryExists(folder);
  });
}

std::string GetTempDir() {
  if (const std::optional<std::string> folder = platform::temporary_folder())
    return platform::with_trailing_backslash(*folder);
  return DirectoryExists("c:\\") ? "c:\\" : ".\\";
}

i32 FormatLastError(char* buffer, i32 capacity) {
  const std::string text = platform::last_error_text();
  if (text.empty() || capacity <= 0) return 0;
  const size_t kept = std::min(text.size(), static_cast<size_t>(capacity) - 1);
  std::memcpy(buffer, text.data(), kept);
  buffer[kept] = '\0';
  return static_cast<i32>(text.size());
}

std::string LastErrorText() {
  char text[kLastErrorRoom];
  return FormatLastError(text, sizeof text) > 0 ? std::string(text) : text::kNoErrorText();
}

void ShowInfo(platform::Dialogs& dialogs, const std::string& text) {
  dialogs.inform(text, text::kInformationTitle());
}

}  // namespace cryptsvc
