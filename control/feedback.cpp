#include "control/feedback.h"

#include "control/Base64.h"
#include "control/Rw_Utils.h"
#include "control/archive.h"
#include "platform/files.h"

namespace control {
namespace {

bool unpack(const Folders& folders, std::string_view archive, std::vector<std::string>* names) {
  const std::string zip_file = folders.ZipFileDir + "temp.zip";
  prepare_folder(folders.EncryptFileDir);
  WriteStringToFile(archive, folders.EncryptFileDir + "temp.DAT");
  prepare_folder(folders.ZipFileDir);
  WriteStringToFile(archive, zip_file);
  prepare_folder(folders.OriginalFileDir);
  return UnzipFile(zip_file, folders.OriginalFileDir, names);
}

bool deliver(const Workspace& workspace, const std::string& name, const std::string& folder) {
  const std::string target = folder + name;
  if (platform::file_exists(target) &&
      !workspace.dialogs.ask(text::kOverwrite(target), text::kInformationTitle())) {
    return false;
  }
  if (platform::copy_file(workspace.folders.OriginalFileDir + name, target)) return true;
  report_failure(workspace.dialogs, text::kCopyFailed(name, folder));
  return false;
}

}  // namespace

bool receive_feedback(const Workspace& workspace, std::string_view base64) {
  std::vector<std::string> names;
  if (!unpack(workspace.folders, Base64DecodeString(base64), &names)) {
    report_failure(workspace.dialogs, text::kUnzipFailed());
    return false;
  }
  const std::optional<std::string> folder =
      choose_remembered_folder(workspace, text::kChooseFeedbackFolder, "fkPath");
  if (!folder) return false;
  // The archive's own files, not whatever else the staging folder may hold.
  for (const std::string& name : names) {
    if (!deliver(workspace, name, *folder)) return false;
  }
  workspace.dialogs.inform(text::kFeedbackReceived(), text::kInformationTitle());
  return true;
}

}  // namespace control
