#include "platform/ownerless_dialogs.h"

#include <windows.h>

#include "platform/win32/wide.h"
#include "platform/win32/window_dialogs.h"

namespace platform {
namespace {

// The boxes of WindowDialogs with no owner at all, not even the thread's active window.
class OwnerlessDialogs final : public Dialogs {
 public:
  void show(const std::string& text) override { windows_.show(text); }
  void inform(const std::string& text, const std::string& title) override {
    MessageBoxW(nullptr, widen(text).c_str(), widen(title).c_str(),
                MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
  }
  bool ask(const std::string& text, const std::string& title) override {
    return MessageBoxW(nullptr, widen(text).c_str(), widen(title).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL) == IDYES;
  }
  std::optional<std::string> choose_folder(const std::string& title, const std::string& initial) override {
    return windows_.choose_folder(title, initial);
  }
  void pump_messages() override { windows_.pump_messages(); }

 private:
  WindowDialogs windows_{[] { return HWND{}; }};
};

}  // namespace

Dialogs& ownerless_dialogs() {
  static OwnerlessDialogs dialogs;
  return dialogs;
}

}  // namespace platform
