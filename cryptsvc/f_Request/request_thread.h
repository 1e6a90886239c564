// The request client's worker: one thread for each request, which carries it out on one connection and
// ends itself.
//
// The caller's record is shared with the caller's thread. The worker keeps its result to itself until the
// end, then writes Message and Data, and only then Result; CancelState is read and written atomically.
// After the completion step the worker does not touch the record.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cryptsvc/f_Request/connection.h"
#include "cryptsvc/f_Request/results.h"
#include "cryptsvc/f_Request/wire.h"
#include "cryptsvc/include/Kvracrpt.h"
#include "platform/types.h"

namespace cryptsvc {

// The time limits of the protocol. Tests take shorter ones.
struct Limits {
  milliseconds reply{30'000};   // the dispatcher's answer, each reply header and message
  milliseconds file{900'000};   // each received file
  milliseconds beat{200};       // the synchronous wait's beat: the idle procedure, and a check each sixth
  milliseconds cancel{60'000};  // CancelRequest's wait for the worker to see the cancellation
};

// What the caller's thread and the worker share, and which lives as long as the longer of the two.
struct SharedState {
  enum : u8 { tsCreated = 0, tsRunning = 2, tsFinished = 3, tsReleased = 4 };

  // The worker's State.
  void set(u8 new_state);
  // True when the state came within the limit.
  bool wait_for(u8 wanted, milliseconds limit);

  std::mutex mutex;
  std::condition_variable changed;
  u8 State = tsCreated;  // guarded by the mutex
  Connection connection;
};

// The request as ClientRequest starts it.
void run_client_request(TClientRequestRec* request, TIdleProc idle, const Limits& limits);
bool cancel_request(TClientRequestRec* request, const Limits& limits);
void free_returned_mem(TClientRequestRec* request);

class TRequestThread {
 public:
  // What the caller keeps of a started worker, which frees itself.
  struct Started {
    std::shared_ptr<SharedState> shared;
    std::thread thread;
  };
  // Starts the worker. None when no thread could be had.
  static std::optional<Started> Create(TClientRequestRec* request, const Limits& limits);

 private:
  TRequestThread(TClientRequestRec* request, const Limits& limits, std::shared_ptr<SharedState> shared);

  void Execute();
  i32 Run();
  void Complete(i32 result, bool publish);

  // The requests.
  i32 UploadDeclaration();
  i32 SendText();
  i32 UploadFile();
  i32 ReceiveFeedback();
  i32 ReceiveByPeriod();
  i32 UploadFeedback();
  std::optional<i32> CustomRequest();

  // Parts of the requests.
  i32 MakeSideFiles(const std::string& container, const std::string& declaration);
  i32 SendNamedFile(const std::string& code, u8 flags, const std::string& path, const std::string& name,
                    const std::string& extra);
  // The service's last reply and its message: its code, or why there was none.
  i32 FinalReply();
  enum class Download { kFeedback, kByPeriod };
  i32 ReceiveLoop(Download kind, const std::string& output_folder);
  i32 ReceiveItemFile(Download kind, const std::string& folder,
                      const std::function<void(TResultItem*)>& append);
  i32 ReceiveOwnNameFile(const std::string& folder);
  i32 OpenWithChain(const std::string& folder, std::string* current);
  // One item of 1105, which ends on the done or the failed list. None while the request goes on.
  std::optional<i32> UploadItem(TResultItem* item, const std::string& work_folder, UploadLists& lists);

  // The connection.
  bool ConnectTo(const std::string& host, i32 port);
  bool ConnectViaProxy(const std::string& host, i32 port);
  bool Connect(const std::string& host, i32 port);
  bool ConnectService();
  void SendGreeting();
  void CloseConnection();

  // Headers and replies.
  bool SendCommand(const std::string& code, u8 flags, const std::string& payload);
  bool SendHeader(const std::string& code, u8 flags, const std::string& extra, i64 length,
                  const std::string& name);
  enum class Reply { kReceived, kNone, kMalformed };
  Reply ReadReplyHeader();
  bool ReplyAnnouncesFile() const { return wire::announces_file(ReplyName, ReplyLength); }
  // The status of a failed ReadReplyHeader.
  static i32 reply_failure(Reply reply);
  void ReadReplyMessage();

  // The record.
  void SetMessage(const std::string& text);
  bool CancelRequested() const;
  bool PostProgress(i32 count, const std::string& text);
  // The status or false, with the message in Message.
  i32 fail(i32 status, const std::string& message);
  bool refuse(const std::string& message);
  // A name for a step file of the chain, in `folder`.
  std::string step_file(const std::string& folder, const std::string& time, int step) const;

  TClientRequestRec* const Request;
  const Limits limits_;
  const std::shared_ptr<SharedState> shared_;
  // The last reply header.
  i32 ReplyCode = 0;
  u8 ReplyFlags = 0;
  std::string ReplyName;
  std::string ReplyToken;
  i32 ReplyLength = 0;
  Connection& Socket;
  unsigned long thread_id_ = 0;
};

}  // namespace cryptsvc
