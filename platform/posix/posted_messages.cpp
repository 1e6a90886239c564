#include "platform/posted_messages.h"

namespace platform {

bool post_message(WindowHandle window, const PostedMessage& message) {
  auto* const receiver = static_cast<MessageWindow*>(window);
  return receiver && receiver->post &&
         receiver->post(receiver, message.message, message.wparam, message.lparam);
}

}  // namespace platform
