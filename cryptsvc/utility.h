// The routines that the rest of Kvracrpt stands on: fixed-width texts, whole files, folders, the temporary
// folder, token files, the system's error texts and the library's one message box. Texts are GBK.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "cryptsvc/library_blocks.h"
#include "platform/dialogs.h"
#include "platform/types.h"

namespace cryptsvc {

// The text without blanks and control characters at either end, with `pad` put in front up to `width`.
std::string PadLeft(std::string_view text, i32 width, char pad);
inline std::string ZeroPad(std::string_view text, i32 width) { return PadLeft(text, width, '0'); }
std::string RightStr(std::string_view text, i32 count);
std::string LeftStr(std::string_view text, i32 count);
// The local date, "yyyymmdd".
std::string TodayStr();

// Up to `count` bytes from `offset` on; the number read, 0 if the file cannot be opened.
i32 ReadFileData(const std::string& file, u8* buffer, i32 offset, i32 count);

// Writes the file anew, beside it first, and puts it in place once it is whole: a write that fails leaves the
// file as it was. The number written, which is the length only once the file is whole and in place; -1 when
// the file cannot be created, closed or put in place, so that no caller takes a failed write of nothing for
// success.
i32 WriteFileData(const std::string& file, const u8* data, i32 length);

// One of the result files of a call, and the call's status when it cannot be written whole.
struct OutputFile {
  const std::string& file;
  Bytes data;
  i32 failure;
};

// WriteFileData for several files that belong together: each is written beside its name, and they are put in
// place in their order only once all are whole, so that one that cannot be written leaves every file as it
// was. 0, or the failure of the first that could not be written or put in place.
i32 WriteFilesData(std::initializer_list<OutputFile> outputs);

// The whole file in a new block of size + 1 bytes, which the caller frees, also after a failure.
i32 LoadWholeFile(const char* file, void** block, i32* size);

// The file's length; -1 when it cannot be had or is 2 GiB or more.
i32 GetFileSizeOf(const std::string& file);

// Writes the bytes to the file: anew when `replace`, else at its end. False after a message box with the
// system's reason when the file cannot be opened, created, written whole or closed.
bool WriteBlockToFile(platform::Dialogs& dialogs, const std::string& file, const u8* data, i32 length,
                      bool replace);

// The first line, or with `first_only` false the first that holds more than blanks. False for a missing file
// and when there is no such line.
bool ReadFirstLine(const std::string& file, std::string* line, bool first_only);

bool DirectoryExists(const std::string& path);
// True when the folder exists afterwards.
bool ForceDirectories(const std::string& path);
// Ends in a backslash.
std::string GetTempDir();

// The length of the system's text for the last error, copied into the buffer; 0 when there is none.
i32 FormatLastError(char* buffer, i32 capacity);
std::string LastErrorText();

// A modal box titled "信息" with an OK button, which belongs to no window.
void ShowInfo(platform::Dialogs& dialogs, const std::string& text);

}  // namespace cryptsvc
