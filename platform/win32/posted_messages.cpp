#include "platform/posted_messages.h"

#include <windows.h>

namespace platform {

bool post_message(WindowHandle window, const PostedMessage& message) {
  return PostMessageW(static_cast<HWND>(window), message.message, message.wparam, message.lparam) != FALSE;
}

}  // namespace platform
