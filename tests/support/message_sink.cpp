#include "tests/support/message_sink.h"

#include <stdexcept>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <mutex>

#include "platform/posted_messages.h"
#endif

namespace support {

using Clock = std::chrono::steady_clock;

#ifdef _WIN32

struct MessageSink::State {
  HWND window = nullptr;
};

MessageSink::MessageSink() : state_(std::make_unique<State>()) {
  static const ATOM kClass = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"RequestMessageSink";
    return RegisterClassW(&window_class);
  }();
  state_->window = CreateWindowExW(0, MAKEINTATOM(kClass), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
  if (!state_->window) throw std::runtime_error("no window for the messages");
}

MessageSink::~MessageSink() { DestroyWindow(state_->window); }

void* MessageSink::window() const { return state_->window; }

std::vector<MessageSink::Message> MessageSink::take() {
  std::vector<Message> taken;
  MSG message;
  while (PeekMessageW(&message, state_->window, 0, 0, PM_REMOVE))
    taken.push_back({message.message, message.wParam, message.lParam});
  return taken;
}

#else

struct MessageSink::State {
  struct Window : platform::MessageWindow {
    State* owner;
  };

  Window window{{&State::post}, this};
  std::mutex mutex;
  std::vector<Message> messages;

  static bool post(platform::MessageWindow* window, u32 message, std::uintptr_t wparam,
                   std::intptr_t lparam) {
    State* const state = static_cast<Window*>(window)->owner;
    const std::scoped_lock lock(state->mutex);
    state->messages.push_back({message, wparam, lparam});
    return true;
  }
};

MessageSink::MessageSink() : state_(std::make_unique<State>()) {}

MessageSink::~MessageSink() = default;

void* MessageSink::window() const { return &state_->window; }

std::vector<MessageSink::Message> MessageSink::take() {
  const std::scoped_lock lock(state_->mutex);
  return std::exchange(state_->messages, {});
}

#endif

std::vector<MessageSink::Message> MessageSink::take_until_completion(std::chrono::milliseconds limit) {
  std::vector<Message> taken;
  const Clock::time_point end = Clock::now() + limit;
  for (;;) {
    for (const Message& message : take()) taken.push_back(message);
    const bool complete = !taken.empty() && taken.back().wparam == 0;
    if (complete || Clock::now() >= end) return taken;
    std::this_thread::sleep_for(std::chrono::milliseconds{2});
  }
}

}  // namespace support
