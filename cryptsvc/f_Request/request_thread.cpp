#include "cryptsvc/f_Request/request_thread.h"

#include <atomic>
#include <new>
#include <thread>

#include "cryptsvc/f_Request/results.h"
#include "cryptsvc/library_blocks.h"
#include "platform/posted_messages.h"
#include "platform/system_info.h"

namespace cryptsvc {
namespace {

// Each sixth beat of the synchronous wait is a check of WaitTicks.
constexpr int kBeatsPerCheck = 6;
// What the worker gets to end its step once the wait has given up on it.
constexpr milliseconds kGiveUpGrace{1'000};
// How often CancelRequest looks for the worker's acknowledgement, and how long it then waits for its result.
constexpr milliseconds kCancelPoll{10};
constexpr milliseconds kResultGrace{200};

std::atomic_ref<i32> shared_field(i32& field) { return std::atomic_ref<i32>(field); }

// Polls until the field holds `value` (with `equal`) or any other value (without). True when it came.
bool poll_until(i32& field, i32 value, milliseconds limit, bool equal) {
  const Clock::time_point end = Clock::now() + limit;
  for (;;) {
    if ((shared_field(field).load(std::memory_order_acquire) == value) == equal) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(kCancelPoll);
  }
}

}  // namespace

void SharedState::set(u8 new_state) {
  {
    const std::scoped_lock lock(mutex);
    State = new_state;
  }
  changed.notify_all();
}

bool SharedState::wait_for(u8 wanted, milliseconds limit) {
  std::unique_lock lock(mutex);
  return changed.wait_for(lock, limit, [&] { return State == wanted; });
}

void run_client_request(TClientRequestRec* request, TIdleProc idle, const Limits& limits) {
  request->Async &= 1;
  const bool asynchronous = request->Async != 0;
  const i32 wait_ticks = request->WaitTicks;
  request->Message = nullptr;
  request->Data = nullptr;
  shared_field(request->Result).store(KVRA_RESULT_RUNNING, std::memory_order_release);

  std::optional<TRequestThread::Started> worker = TRequestThread::Create(request, limits);
  if (!worker) {
    shared_field(request->Result).store(ERR_OUT_OF_MEMORY, std::memory_order_release);
    return;
  }
  SharedState* const shared = worker->shared.get();
  if (asynchronous) {
    worker->thread.detach();
    return;
  }

  bool gave_up = false;
  for (int beats = 0, checks = 0; !shared->wait_for(SharedState::tsFinished, milliseconds{0});) {
    if (idle) idle();
    if (shared->wait_for(SharedState::tsFinished, limits.beat)) break;
    if (++beats % kBeatsPerCheck == 0 && wait_ticks > 0 && ++checks > wait_ticks) {
      gave_up = true;
      shared->connection.abandon();
      shared->wait_for(SharedState::tsFinished, kGiveUpGrace);
    }
  }
  if (gave_up) shared_field(request->Result).store(KVRA_RESULT_GAVE_UP, std::memory_order_release);
  // A finished worker has only its connection to close once released, and the caller may unload the library
  // as soon as this returns: no code of it may still run then. One that the wait gave up on may still be in a
  // step that no socket ends, such as a cipher node, and the caller was promised the wait's end.
  const bool finished = shared->wait_for(SharedState::tsFinished, milliseconds{0});
  shared->set(SharedState::tsReleased);
  if (finished) {
    worker->thread.join();
  } else {
    worker->thread.detach();
  }
}

bool cancel_request(TClientRequestRec* request, const Limits& limits) {
  std::atomic_ref<i32> state = shared_field(request->CancelState);
  i32 seen = state.load(std::memory_order_acquire);
  if (seen != csRunning && seen != csCancelRequested && seen != csCancelAcknowledged) return false;
  if (seen == csRunning) state.compare_exchange_strong(seen, csCancelRequested);
  const bool acknowledged = poll_until(request->CancelState, csCancelAcknowledged, limits.cancel, true);
  // The worker acknowledges just before it gives its result.
  poll_until(request->Result, KVRA_RESULT_RUNNING, kResultGrace, false);
  return acknowledged;
}

void free_returned_mem(TClientRequestRec* request) {
  FreeBlock(request->Message);
  switch (request->Code) {
    case rcUploadDeclaration: FreeBlock(request->Data); break;
    case rcReceiveFeedback:
    case rcReceiveByPeriod: FreeItemList(static_cast<TResultItem*>(request->Data)); break;
    case rcUploadFeedback:
      if (auto* const upload = static_cast<TUploadResult*>(request->Data)) {
        FreeItemList(upload->Done);
        FreeItemList(upload->Failed);
        FreeBlock(upload);
      }
      break;
    default:
      // 1103, 1106 and custom requests hand nothing out in Data; a handler's own Data is its own.
      break;
  }
  request->Message = nullptr;
  request->Data = nullptr;
}

std::optional<TRequestThread::Started> TRequestThread::Create(TClientRequestRec* request,
                                                              const Limits& limits) {
  try {
    auto shared = std::make_shared<SharedState>();
    std::unique_ptr<TRequestThread> worker(new TRequestThread(request, limits, shared));
    return Started{std::move(shared), std::thread([worker = std::move(worker)] { worker->Execute(); })};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

TRequestThread::TRequestThread(TClientRequestRec* request, const Limits& limits,
                               std::shared_ptr<SharedState> shared)
    : Request(request), limits_(limits), shared_(std::move(shared)), Socket(shared_->connection) {}

void TRequestThread::Execute() {
  thread_id_ = platform::current_thread_id();
  shared_->set(SharedState::tsRunning);
  i32 result = KVRA_RESULT_RUNNING;
  bool publish = true;
  try {
    switch (Request->Code) {
      case rcUploadDeclaration: result = UploadDeclaration(); break;
      case rcReceiveFeedback: result = ReceiveFeedback(); break;
      case rcSendText: result = SendText(); break;
      case rcReceiveByPeriod: result = ReceiveByPeriod(); break;
      case rcUploadFeedback: result = UploadFeedback(); break;
      case rcUploadFile: result = UploadFile(); break;
      default: {
        const std::optional<i32> own = CustomRequest();
        publish = own.has_value();
        result = own.value_or(KVRA_RESULT_RUNNING);
      }
    }
  } catch (const std::bad_alloc&) {
    result = ERR_OUT_OF_MEMORY;
  } catch (const std::exception&) {
    // A file that cannot be read where a request needs it.
    result = ERR_CONNECTION_BROKEN;
  }
  Complete(result, publish);
  CloseConnection();
}

void TRequestThread::Complete(i32 result, bool publish) {
  // The record may be gone once the result shows, so what comes after is read before.
  TClientRequestRec* const record = Request;
  const bool asynchronous = record->Async != 0;
  const platform::WindowHandle window = record->Wnd;
  const u32 message = record->Msg;

  i32 cancel = csCancelRequested;
  const bool acknowledged =
      shared_field(record->CancelState).compare_exchange_strong(cancel, csCancelAcknowledged);
  if (publish) shared_field(record->Result).store(result, std::memory_order_release);

  if (!asynchronous) {
    shared_->set(SharedState::tsFinished);
    while (!shared_->wait_for(SharedState::tsReleased, limits_.beat)) {
    }
  } else if (!acknowledged && window) {
    platform::post_message(window, {message, 0, reinterpret_cast<std::intptr_t>(record)});
  }
}

void TRequestThread::CloseConnection() { Socket.close(); }

void TRequestThread::SetMessage(const std::string& text) {
  FreeBlock(Request->Message);
  Request->Message = NewLibraryText(text);
}

bool TRequestThread::CancelRequested() const {
  return shared_field(Request->CancelState).load(std::memory_order_acquire) == csCancelRequested;
}

bool TRequestThread::PostProgress(i32 count, const std::string& text) {
  if (reinterpret_cast<std::intptr_t>(Request->Wnd) < 1 || static_cast<i32>(Request->Msg) < 1) return false;
  TProcessInfo* const info = NewProcessInfo(count, text);
  if (!info) return false;
  if (!platform::post_message(Request->Wnd, {Request->Msg, reinterpret_cast<std::uintptr_t>(info), 0})) {
    FreeProcessInfo(info);
    return false;
  }
  return true;
}

i32 TRequestThread::fail(i32 status, const std::string& message) {
  SetMessage(message);
  return status;
}

bool TRequestThread::refuse(const std::string& message) {
  SetMessage(message);
  return false;
}

std::string TRequestThread::step_file(const std::string& folder, const std::string& time, int step) const {
  return folder + "tmp_" + std::to_string(thread_id_) + "_" + time + std::to_string(step);
}

}  // namespace cryptsvc
