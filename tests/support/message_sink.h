// A window that takes the messages that a library posts to it: on Windows a real one, of the test's thread,
// and on POSIX the record that stands for a window there.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace support {

class MessageSink {
 public:
  struct Message {
    u32 message;
    std::uintptr_t wparam;
    std::intptr_t lparam;
  };

  // Made on the thread that will take the messages.
  MessageSink();
  MessageSink(const MessageSink&) = delete;
  MessageSink& operator=(const MessageSink&) = delete;
  ~MessageSink();

  // What a request record names as its window.
  void* window() const;

  // The messages that have come since the last call, in order.
  std::vector<Message> take();
  // Takes messages until one with a wParam of 0 has come, or the time is up; all of them, in order.
  std::vector<Message> take_until_completion(std::chrono::milliseconds limit);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace support
