#include "control/feedback.h"

#include "control/Base64.h"
#include "control/Rw_Utils.h"
#include "control/archive.h"
#include "platform/files.h"

namespace control {
namespace {

// The working folders get their copies, but the files come out of this call's own memory: another call may
// replace those copies while the user chooses a folder.
bool unpack(const Folders& folders, std::string_view archive, std::vector<FileBytes>* files) {
  prepare_folder(folders.EncryptFileDir);
  write_working_file(archive, folders.EncryptFileDir + "temp.DAT");
  prepare_folder(folders.ZipFileDir);
  write_working_file(archive, folders.ZipFileDir + "temp.zip");
  prepare_folder(folders.OriginalFileDir);
  return UnzipFile(archive, folders.OriginalFileDir, files);
}

bool deliver(const Workspace& workspace, const FileBytes& file, const std::string& folder) {
  const std::string target = folder + file.name;
  if (platform::file_exists(target) &&
      !workspace.dialogs.ask(text::kOverwrite(target), text::kInformationTitle())) {
    return false;
  }
  if (platform::write_file(target, file.bytes)) return true;
  report_failure(workspace.dialogs, text::kCopyFailed(file.name, folder));
  return false;
}

}  // namespace

bool receive_feedback(const Workspace& workspace, std::string_view base64) {
  std::vector<FileBytes> files;
  if (!unpack(workspace.folders, Base64DecodeString(base64), &files)) {
    report_failure(workspace.dialogs, text::kUnzipFailed());
    return false;
  }
  const std::optional<std::string> folder =
      choose_remembered_folder(workspace, text::kChooseFeedbackFolder, "fkPath");
  if (!folder) return false;
  // The archive's own files, not whatever else the staging folder may hold.
  for (const FileBytes& file : files) {
    if (!deliver(workspace, file, *folder)) return false;
  }
  workspace.dialogs.inform(text::kFeedbackReceived(), text::kInformationTitle());
  return true;
}

}  // namespace control
