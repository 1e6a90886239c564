#include "control/workspace.h"

#include <chrono>
#include <thread>

#include "control/Rw_Utils.h"
#include "control/util.h"
#include "platform/paths.h"

namespace control {

Folders Folders::under(const std::string& install_dir) {
  const std::string root = EnsureDir(install_dir);
  return {root, root + "OriginalFile\\", root + "ZipFile\\", root + "EncryptFile\\"};
}

void prepare_folder(const std::string& folder) { ClearDirectory(EnsureDir(folder)); }

void report_failure(platform::Dialogs& dialogs, const std::string& text) {
  dialogs.inform(text, text::kErrorTitle());
}

std::optional<std::string> choose_remembered_folder(const Workspace& workspace, const Message& title,
                                                    const std::string& ini_key) {
  constexpr char kSection[] = "qelt";
  const std::string ini_file = workspace.folders.InstallDir + IniFileName;
  const auto choice = workspace.dialogs.choose_folder(title(), ReadIniString(kSection, ini_key, ini_file));
  if (!choice) return std::nullopt;
  std::string folder = platform::with_trailing_backslash(*choice);
  platform::write_ini(ini_file, kSection, ini_key,
                      folder);  // A convenience only: the call goes on without it.
  return folder;
}

bool try_for_a_moment(const std::function<platform::Written()>& write) {
  // Long enough for another page to delete a folder's files, and far shorter than a user notices.
  constexpr int kAttempts = 20;
  constexpr auto kPause = std::chrono::milliseconds(5);
  for (int attempt = 1;; ++attempt) {
    const platform::Written written = write();
    if (written != platform::Written::kNotOpened || attempt == kAttempts)
      return written == platform::Written::kWhole;
    std::this_thread::sleep_for(kPause);
  }
}

void write_working_file(std::string_view bytes, const std::string& file_name) {
  platform::Written written{};
  if (try_for_a_moment([&] { return written = platform::write_whole_file(file_name, bytes); })) return;
  // Once more for the error that tells why, unless that would write it all again.
  if (written == platform::Written::kNotOpened) return WriteStringToFile(bytes, file_name);
  throw platform::FileError("Cannot write file \"" + file_name + "\": it came up short");
}

}  // namespace control
