// The requests that bring files down: feedback since a time (1102) and what was filed in a period (1104), and
// the custom requests, whose exchange is the caller's own.
#include "cryptsvc/f_Request/chain.h"
#include "cryptsvc/f_Request/request_thread.h"
#include "cryptsvc/f_Request/results.h"
#include "cryptsvc/messages.h"
#include "cryptsvc/utility.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace cryptsvc {
namespace {

// Where a file arrives, in its download folder, before it is opened and put under its name.
constexpr const char* kArrivalName = "tmp21.~lo";

// The name and token of a reply become part of a path, so each must be one plain name of its folder.
bool plain_or_empty(const std::string& name) { return name.empty() || platform::is_plain_file_name(name); }

// A file named as the arrival file, in any letter case, would be overwritten by the next file to arrive.
bool names_the_arrival_file(const std::string& name) {
  return platform::folded_name(name) == platform::folded_name(kArrivalName);
}

}  // namespace

i32 TRequestThread::ReceiveFeedback() {
  const auto* const query = static_cast<const TFeedbackQuery*>(Request->Params);
  if (!query || (!query->Id1 && !query->Id2) || !query->OutputDir) return ERR_PARAMETER;
  const std::string folder(platform::trim(query->OutputDir));
  if (!ForceDirectories(folder)) return fail(ERR_PARAMETER, text::request::output_folder_not_made(folder));
  if (!ConnectService()) return ERR_CONNECT;
  SendGreeting();
  if (!SendCommand("1102", 0, wire::feedback_query(query->Id1, query->Id2, query->Since))) return ERR_SEND;
  return ReceiveLoop(Download::kFeedback, folder);
}

i32 TRequestThread::ReceiveByPeriod() {
  const auto* const query = static_cast<const TPeriodQuery*>(Request->Params);
  if (!query) return ERR_PARAMETER;
  const std::optional<std::string> payload = wire::period_query(query->FromTime, query->ToTime, query->Kind);
  if (!payload) return fail(ERR_PARAMETER, text::request::kPeriodInvalid());
  if (!query->OutputDir) return ERR_PARAMETER;
  const std::string folder(platform::trim(query->OutputDir));
  if (!ForceDirectories(folder)) return fail(ERR_PARAMETER, text::request::output_folder_not_made(folder));
  if (!ConnectService()) return ERR_CONNECT;
  SendGreeting();
  if (!SendCommand(std::to_string(query->HeaderCode), 0, *payload)) return ERR_SEND;
  return ReceiveLoop(Download::kByPeriod, folder);
}

i32 TRequestThread::ReceiveLoop(Download kind, const std::string& output_folder) {
  // One header and what follows it: none while the request goes on, else its result.
  const auto read_header = [&]() -> std::optional<i32> {
    if (const Reply reply = ReadReplyHeader(); reply != Reply::kReceived) return reply_failure(reply);
    // A reply with a code carries no file, whatever its name field holds: the service's word is its result.
    if (ReplyCode != 0) {
      ReadReplyMessage();
      return ReplyCode;
    }
    if (ReplyAnnouncesFile() &&
        (!platform::is_plain_file_name(ReplyName) || names_the_arrival_file(ReplyName) ||
         (kind == Download::kFeedback && !plain_or_empty(ReplyToken))))
      return ERR_CONNECTION_BROKEN;
    if (ReplyLength >= 1 && ReplyName.empty()) ReadReplyMessage();
    return std::nullopt;
  };

  TResultItem* first = nullptr;
  ItemList items(&first, nullptr);
  const auto append = [&](TResultItem* item) {
    items.append(item);
    Request->Data = first;
  };
  for (i32 count = 0;;) {
    if (const std::optional<i32> end = read_header()) return *end;
    if (kind == Download::kByPeriod && ReplyAnnouncesFile() && (ReplyFlags & wire::kReplyOwnName)) {
      if (const i32 status = ReceiveOwnNameFile(platform::with_trailing_backslash(output_folder)))
        return status;
      if (const std::optional<i32> end = read_header()) return *end;
    }
    if (ReplyAnnouncesFile()) {
      const std::string folder = kind == Download::kFeedback && !ReplyToken.empty()
                                     ? platform::with_trailing_backslash(output_folder) + ReplyToken + "\\"
                                     : platform::with_trailing_backslash(output_folder);
      if (const i32 status = ReceiveItemFile(kind, folder, append)) return status;
    }
    if (CancelRequested()) return KVRA_RESULT_CANCELLED;
    if (kind == Download::kByPeriod || !ReplyName.empty())
      PostProgress(++count, text::request::receiving(ReplyName));
    if (!(ReplyFlags & wire::kReplyMore)) return ReplyCode;
  }
}

i32 TRequestThread::ReceiveItemFile(Download kind, const std::string& folder,
                                    const std::function<void(TResultItem*)>& append) {
  if (kind == Download::kFeedback) ForceDirectories(folder);
  std::string current = folder + kArrivalName;
  if (!RecvFile(Socket, current, ReplyLength, limits_.file)) return ERR_RECEIVE;
  if (kind == Download::kByPeriod && !SendCommand("4001", 0, ""))
    return fail(ERR_CONNECTION_BROKEN, text::request::kConnectionBroken());

  const std::string file_name = folder + ReplyName;
  TResultItem* const item = NewResultItem(ReplyToken.c_str(), file_name, 0, nullptr);
  if (!item) return ERR_OUT_OF_MEMORY;
  append(item);
  if (ReplyFlags & wire::kReplyContainer)
    item->Result = Request->CipherChain ? OpenWithChain(folder, &current) : ERR_KEY_STORE_FILE_MISSING;
  // The file of that name is replaced only by a whole one; if that fails, the old file stays, and the request
  // ends, so that the next file to arrive cannot take the place of the bytes that could not be put in place.
  if (!platform::replace_file(current, file_name)) {
    item->Result = ERR_WRITE_FILE;
    return ERR_WRITE_FILE;
  }
  return 0;
}

i32 TRequestThread::ReceiveOwnNameFile(const std::string& folder) {
  const std::string arrived = folder + kArrivalName;
  if (!RecvFile(Socket, arrived, ReplyLength, limits_.file)) return ERR_RECEIVE;
  if (!platform::replace_file(arrived, folder + ReplyName)) return ERR_WRITE_FILE;
  if (!SendCommand("4001", 0, "")) return fail(ERR_CONNECTION_BROKEN, text::request::kConnectionBroken());
  return 0;
}

i32 TRequestThread::OpenWithChain(const std::string& folder, std::string* current) {
  const std::string time = date_and_time_text();
  int step = 1;
  for (const TCipherNode* node = Request->CipherChain; node; node = node->Next, ++step) {
    const std::string next = step_file(folder, time, step);
    platform::remove_file(next);
    if (const i32 status = decrypt_step(*node, *current, next)) {
      platform::remove_file(next);
      return status;
    }
    platform::remove_file(*current);
    *current = next;
  }
  return 0;
}

std::optional<i32> TRequestThread::CustomRequest() {
  if (!Request->Handler) return ERR_PARAMETER;
  Request->HandlerStatus = 0;
  if (!ConnectService()) return ERR_CONNECT;
  SendGreeting();
  const std::optional<i32> socket = Socket.hand_out();
  if (!socket) return ERR_CONNECT;
  Request->Socket = *socket;
  try {
    Request->Handler(Request);
  } catch (...) {
    // The handler's exchange is its own, and so are its failures.
  }
  return std::nullopt;
}

}  // namespace cryptsvc
