#include "control/workspace.h"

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

}  // namespace control
