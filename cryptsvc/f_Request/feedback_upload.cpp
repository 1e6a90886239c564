// Request 1105: feedback data files with their tokens, from a folder or the caller's list, each through the
// cipher chain and accepted by the service on its own, into two lists of items done and failed.
#include <vector>

#include "cryptsvc/f_Request/chain.h"
#include "cryptsvc/f_Request/request_thread.h"
#include "cryptsvc/f_Request/results.h"
#include "cryptsvc/library_blocks.h"
#include "cryptsvc/messages.h"
#include "cryptsvc/utility.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace cryptsvc {
namespace {

namespace messages = text::request;

// A data file's token lies beside it, in a file of the data file's name with this added.
constexpr std::string_view kTokenExtension = ".rng";

// Where the items come from, one after the other.
class UploadSource {
 public:
  enum class Next { kItem, kNone, kFailed };

  explicit UploadSource(const TFeedbackUpload& params) : params_(params) {}

  // Folder mode: false when the folder holds no file.
  bool list_folder(const std::string& folder) {
    folder_ = folder;
    for (const platform::FolderEntry& entry : platform::list_folder(folder)) {
      if (!platform::is_folder(platform::with_trailing_backslash(folder) + entry.name))
        files_.push_back(entry.name);
    }
    return !files_.empty();
  }

  // Folder files that cannot be items go to the failed list on the way.
  Next NextUploadItem(TResultItem** item, UploadLists& lists) {
    return params_.Kind == KVRA_UPLOAD_FOLDER ? NextFolderItem(item, lists) : NextListItem(item);
  }

 private:
  Next NextFolderItem(TResultItem** item, UploadLists& lists) {
    for (; next_file_ < files_.size(); ++next_file_) {
      const std::string& name = files_[next_file_];
      const std::string path = platform::with_trailing_backslash(folder_) + name;
      if (platform::file_exists(path + std::string(kTokenExtension))) {
        std::string token;
        try {
          if (!ReadFirstLine(path + std::string(kTokenExtension), &token, false)) return Next::kFailed;
        } catch (const platform::FileError&) {
          return Next::kFailed;
        }
        *item = NewResultItem(token.c_str(), path, KVRA_RESULT_RUNNING, nullptr);
        ++next_file_;
        return *item ? Next::kItem : Next::kFailed;
      }
      i32 failure = 0;
      if (!name.ends_with(kTokenExtension)) {
        failure = ERR_ITEM_TOKEN_MISSING;
      } else if (!platform::file_exists(path.substr(0, path.size() - kTokenExtension.size()))) {
        failure = ERR_ITEM_DATA_MISSING;
      }
      if (failure != 0) {
        TResultItem* const failed = NewResultItem(nullptr, path, failure, nullptr);
        if (!failed) return Next::kFailed;
        lists.AddFailedItem(failed);
      }
    }
    return Next::kNone;
  }

  Next NextListItem(TResultItem** item) {
    if (!next_in_) return Next::kNone;
    const TUploadItemIn& in = *next_in_;
    *item = NewResultItem(in.Token ? in.Token : "", in.DataFile ? in.DataFile : "", KVRA_RESULT_RUNNING,
                          in.CompanionFile);
    if (!*item) return Next::kFailed;
    next_in_ = in.Next;
    return Next::kItem;
  }

  const TFeedbackUpload& params_;
  std::string folder_;
  std::vector<std::string> files_;
  size_t next_file_ = 0;
  const TUploadItemIn* next_in_ =
      params_.Kind == KVRA_UPLOAD_LIST ? static_cast<const TUploadItemIn*>(params_.Source) : nullptr;
};

std::string work_folder_name() {
  const platform::LocalTime now = platform::local_time();
  return GetTempDir() + platform::zero_padded(now.minute, 2) + platform::zero_padded(now.second, 2) +
         platform::zero_padded(now.millisecond, 3) + "\\";
}

// Removes the file that a path names at the end, unless it is still the caller's own.
class TemporaryFile {
 public:
  TemporaryFile(std::string own, const std::string* path) : own_(std::move(own)), path_(path) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (*path_ != own_) platform::remove_file(*path_);
  }

 private:
  std::string own_;
  const std::string* path_;
};

bool too_large(const std::string& path) {
  return wire::classify_payload(payload_length(path)) == wire::Payload::kTooLarge;
}

}  // namespace

i32 TRequestThread::UploadFeedback() {
  const auto* const params = static_cast<const TFeedbackUpload*>(Request->Params);
  if (!params) return ERR_PARAMETER;
  if (params->Kind != KVRA_UPLOAD_FOLDER && params->Kind != KVRA_UPLOAD_LIST)
    return fail(ERR_PARAMETER, messages::kUploadKindInvalid());
  if (!params->Source) return fail(ERR_PARAMETER, messages::kUploadSourceMissing());

  UploadSource source(*params);
  if (params->Kind == KVRA_UPLOAD_FOLDER) {
    const std::string folder = static_cast<const char*>(params->Source);
    if (!DirectoryExists(folder)) return fail(ERR_PARAMETER, messages::upload_folder_missing(folder));
    if (!source.list_folder(folder)) return fail(ERR_PARAMETER, messages::upload_folder_empty(folder));
  }
  if (!ConnectService()) return ERR_CONNECT;
  SendGreeting();
  void* block = nullptr;
  if (!AllocBlock(&block, sizeof(TUploadResult))) return ERR_OUT_OF_MEMORY;
  auto* const upload = static_cast<TUploadResult*>(block);
  Request->Data = upload;
  UploadLists lists(upload);

  if (!SendHeader("1105", 1, "", 0, "")) return fail(ERR_SEND, messages::kStartNotSent());
  // The folder stays: its name, of the time within the hour, may be another request's at the same moment, in
  // this process or another, which would lose it between two of its items.
  const std::string work_folder = work_folder_name();
  ForceDirectories(work_folder);

  for (i32 count = 0;;) {
    TResultItem* item = nullptr;
    const UploadSource::Next next = source.NextUploadItem(&item, lists);
    if (next == UploadSource::Next::kFailed)
      return fail(ERR_CONNECTION_BROKEN, messages::kItemSourceFailed());
    if (next == UploadSource::Next::kNone) break;
    if (const std::optional<i32> end = UploadItem(item, work_folder, lists)) return *end;
    if (CancelRequested()) return KVRA_RESULT_CANCELLED;
    PostProgress(++count, messages::uploading(item->FileName));
  }

  if (!SendCommand("1105", 0, "")) return fail(ERR_CONNECTION_BROKEN, messages::kConnectionBroken());
  // A service may end without a last word.
  const Reply reply = ReadReplyHeader();
  if (reply == Reply::kNone) return 0;
  return reply == Reply::kMalformed ? ERR_CONNECTION_BROKEN : ReplyCode;
}

std::optional<i32> TRequestThread::UploadItem(TResultItem* item, const std::string& work_folder,
                                              UploadLists& lists) {
  const auto failing = [&](i32 status) {
    item->Result = status;
    lists.AddFailedItem(item);
  };
  u8 flags = item->Companion ? wire::kRequestCompanion : 0;
  if ((item->Companion && !platform::file_exists(item->Companion)) ||
      !platform::file_exists(item->FileName)) {
    failing(ERR_ITEM_DATA_MISSING);
    return std::nullopt;
  }

  // A file too long for the header's length field cannot go, and its containers would be longer still: the
  // item fails before the chain spends its time on them, and the others may go.
  if (too_large(item->FileName) || (item->Companion && too_large(item->Companion))) {
    failing(ERR_PARAMETER);
    return std::nullopt;
  }

  item->Result = 0;
  // The item's last container goes on every way out, whatever became of the item: the service has it, or it
  // is no use to anyone in a folder that only this request knows.
  std::string path = item->FileName;
  const TemporaryFile container(item->FileName, &path);
  const std::string time = time_of_day_text();
  int step = 1;
  for (const TCipherNode* node = Request->CipherChain; node; node = node->Next, ++step) {
    const std::string next = step_file(work_folder, time, step);
    platform::remove_file(next);
    item->Result = encrypt_step(*node, path, next);
    if (item->Result != 0) break;
    if (step > 1) platform::remove_file(path);
    path = next;
  }
  flags |= wire::kRequestMore | (Request->CipherChain ? wire::kRequestContainer : 0);
  if (item->Result != 0) {
    failing(item->Result);
    return std::nullopt;
  }
  // A container may grow past what the length field holds.
  if (too_large(path)) {
    failing(ERR_PARAMETER);
    return std::nullopt;
  }

  const std::string token = item->Token ? item->Token : "";
  if (SendNamedFile("1105", flags, path, std::string(platform::last_component(item->FileName)), token) != 0 ||
      (item->Companion &&
       SendNamedFile("1105", flags, item->Companion, std::string(platform::last_component(item->Companion)),
                     token) != 0)) {
    failing(ERR_SEND);
    return ERR_SEND;
  }
  if (const Reply reply = ReadReplyHeader(); reply != Reply::kReceived) {
    failing(reply_failure(reply));
    return reply_failure(reply);
  }
  if (ReplyCode == rcAcknowledge) {
    lists.AddDoneItem(item);
  } else {
    failing(ReplyCode);
  }
  return std::nullopt;
}

}  // namespace cryptsvc
