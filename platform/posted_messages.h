// Messages that a worker thread posts to a window, which its own thread handles later.
//
// On Windows a window is an HWND and the message goes to its thread's queue. POSIX has no windows: there the
// handle is the address of a MessageWindow that the program made, and the message goes to its function,
// on the posting thread, which must not wait for the receiver.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

using WindowHandle = void*;

struct PostedMessage {
  u32 message;
  std::uintptr_t wparam;
  std::intptr_t lparam;
};

// What a POSIX program passes as a window: a C record, so that it means the same across a library's boundary.
struct MessageWindow {
  // True when the message was taken.
  bool (*post)(MessageWindow* window, u32 message, std::uintptr_t wparam, std::intptr_t lparam);
};

// True when the message is in the window's queue. The receiver then owns whatever it carries.
bool post_message(WindowHandle window, const PostedMessage& message);

}  // namespace platform
