// What a library asks of the user and of its thread's message queue. All texts are GBK.
//
// Each of these runs the thread's messages, so the host may call back into the library before it returns.
// win32/window_dialogs.h is the real thing; tests put a script in its place.
#pragma once

#include <optional>
#include <string>

namespace platform {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A plain box, titled with the program's name.
  virtual void show(const std::string& text) = 0;

  // A box with the information icon.
  virtual void inform(const std::string& text, const std::string& title) = 0;

  // A box with the question icon, Yes and No. True for Yes.
  virtual bool ask(const std::string& text, const std::string& title) = 0;

  // The folder browser, with `initial` selected unless it is empty. None if the user cancels.
  virtual std::optional<std::string> choose_folder(const std::string& title, const std::string& initial) = 0;

  // Handles the messages that are waiting, so that the host stays alive during a long wait.
  virtual void pump_messages() = 0;
};

}  // namespace platform
