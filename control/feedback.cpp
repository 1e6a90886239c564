#include "control/feedback.h"

#include "control/Base64.h"
#include "control/Rw_Utils.h"
#include "control/archive.h"
#include "platform/files.h"

namespace control {
namespace {

// A feedback archive may be hundreds of megabytes, and a 32-bit process has room for only a few copies.
void let_go(std::string& bytes) { std::string().swap(bytes); }

// The working folders get their copies, but the files come out of this call's own copy of the archive:
// another call may replace those copies while the user chooses a folder.
Unzipped unpack(const Folders& folders, std::string_view archive) {
  prepare_folder(folders.EncryptFileDir);
  write_working_file(archive, folders.EncryptFileDir + "temp.DAT");
  prepare_folder(folders.ZipFileDir);
  write_working_file(archive, folders.ZipFileDir + "temp.zip");
  prepare_folder(folders.OriginalFileDir);
  return UnzipFile(archive, folders.OriginalFileDir);
}

// How a file of the feedback reached the chosen folder.
enum class Delivery { kDelivered, kDeclined, kFailed };

Delivery deliver(const Workspace& workspace, std::string_view archive, const ZippedFile& file,
                 const std::string& folder) {
  const std::string target = folder + file.name;
  if (platform::file_exists(target) &&
      !workspace.dialogs.ask(text::kOverwrite(target), text::kInformationTitle())) {
    return Delivery::kDeclined;
  }
  // Inflated once more, a block at a time, and not copied from the staging folder, which another call may
  // have emptied meanwhile. A copy that does not arrive whole leaves nothing of itself, and the file it was
  // to replace as it was.
  if (UnzipEntry(archive, file.entry, target)) {
    platform::set_modification_time(target, file.modified);  // As a copy of the unpacked file keeps it.
    return Delivery::kDelivered;
  }
  report_failure(workspace.dialogs, text::kCopyFailed(file.name, folder));
  return Delivery::kFailed;
}

std::string one_a_line(const std::vector<std::string>& names) {
  std::string lines;
  for (const std::string& name : names) lines += (lines.empty() ? "" : "\r\n") + name;
  return lines;
}

}  // namespace

bool receive_feedback(const Workspace& workspace, std::string base64) {
  std::string archive = Base64DecodeString(base64);
  let_go(base64);
  const Unzipped unzipped = unpack(workspace.folders, archive);
  if (unzipped.files.empty()) {
    report_failure(workspace.dialogs, text::kUnzipFailed());
    return false;
  }
  const std::optional<std::string> folder =
      choose_remembered_folder(workspace, text::kChooseFeedbackFolder, "fkPath");
  if (!folder) return false;
  // The archive's own files, not whatever else the staging folder may hold. A file that cannot be delivered
  // keeps none of the others from the user; one that the user keeps ends the call.
  bool whole = true;
  for (const ZippedFile& file : unzipped.files) {
    const Delivery delivery = deliver(workspace, archive, file, *folder);
    if (delivery == Delivery::kDeclined) return false;
    whole = whole && delivery == Delivery::kDelivered;
  }
  let_go(archive);
  // The user must not take a part of the feedback for the whole.
  if (!unzipped.passed_over.empty()) {
    report_failure(workspace.dialogs, text::kNotAllUnzipped(one_a_line(unzipped.passed_over)));
    return false;
  }
  if (!whole) return false;
  workspace.dialogs.inform(text::kFeedbackReceived(), text::kInformationTitle());
  return true;
}

}  // namespace control
