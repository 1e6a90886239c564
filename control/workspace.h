// Where the control works: its folders on the disk and its way to the user.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "control/messages.h"
#include "platform/dialogs.h"
#include "platform/files.h"

namespace control {

inline constexpr char CertFileName[] = "nsr.xml";
inline constexpr char RevenueCertFileName[] = "revenue.der";
inline constexpr char IniFileName[] = "qelt.ini";
inline constexpr char CookieFileName[] = "tempfile.tmp";

// Each ends in a backslash. A method creates and empties a working folder before it writes there.
struct Folders {
  // Creates the install folder, and only names the others.
  static Folders under(const std::string& install_dir);

  std::string InstallDir;
  std::string OriginalFileDir;  // The staged files of a declaration, or unpacked feedback.
  std::string ZipFileDir;       // The package, or the feedback archive.
  std::string EncryptFileDir;   // The upload file, or the feedback as it came.
};

// What one call of the page works with. The folders are its own copy, which no nested call can change.
struct Workspace {
  Folders folders;
  platform::Dialogs& dialogs;
};

// Creates a working folder if need be, and empties it.
void prepare_folder(const std::string& folder);

// The box in which the user learns of a failure.
void report_failure(platform::Dialogs& dialogs, const std::string& text);

// Lets the user choose a folder, starting from the one that the INI file holds under `ini_key`, and stores
// the choice there. It ends in a backslash. None if the user cancels.
std::optional<std::string> choose_remembered_folder(const Workspace& workspace, const Message& title,
                                                    const std::string& ini_key);

// Writing into a working folder: true once `write` has written the whole file. Another page, in this process
// or another, may be emptying the same folder, and a file that it is deleting cannot be created anew until it
// is gone, so a file that does not open is tried again for a moment before it counts. A write that came up
// short is not: the disk or the limit that cut it would cut it again.
[[nodiscard]] bool try_for_a_moment(const std::function<platform::Written()>& write);

// WriteStringToFile into a working folder. Throws platform::FileError if the file still cannot be written.
void write_working_file(std::string_view bytes, const std::string& file_name);

}  // namespace control
