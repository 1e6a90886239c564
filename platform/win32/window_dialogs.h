// The real message boxes, the shell's folder browser and the thread's message queue.
#pragma once

#include <windows.h>

#include <functional>

#include "platform/dialogs.h"

namespace platform {

class WindowDialogs final : public Dialogs {
 public:
  // `owner` is asked anew for each dialog, since a window may have gone while messages were running. If it
  // gives null, the thread's active window is the owner.
  explicit WindowDialogs(std::function<HWND()> owner) : owner_(std::move(owner)) {}

  void show(const std::string& text) override;
  void inform(const std::string& text, const std::string& title) override;
  bool ask(const std::string& text, const std::string& title) override;
  std::optional<std::string> choose_folder(const std::string& title, const std::string& initial) override;
  void pump_messages() override;

 private:
  HWND owner() const;
  int box(const std::string& text, const std::string& title, UINT style) const;

  std::function<HWND()> owner_;
};

}  // namespace platform
