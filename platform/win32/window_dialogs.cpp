#include "platform/win32/window_dialogs.h"

#include <shlobj.h>

#include "platform/handle.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

int CALLBACK select_initial_folder(HWND browser, UINT message, LPARAM /*detail*/, LPARAM folder) {
  if (message == BFFM_INITIALIZED) SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, folder);
  return 0;
}

}  // namespace

HWND WindowDialogs::owner() const {
  const HWND window = owner_();
  return window ? window : GetActiveWindow();
}

int WindowDialogs::box(const std::string& text, const std::string& title, UINT style) const {
  return MessageBoxW(owner(), widen(text).c_str(), widen(title).c_str(), style);
}

void WindowDialogs::show(const std::string& text) {
  const std::string program(last_component(program_path()));
  box(text, program.substr(0, program.rfind('.')), MB_OK);
}

void WindowDialogs::inform(const std::string& text, const std::string& title) {
  box(text, title, MB_OK | MB_ICONINFORMATION);
}

bool WindowDialogs::ask(const std::string& text, const std::string& title) {
  return box(text, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

std::optional<std::string> WindowDialogs::choose_folder(const std::string& title,
                                                        const std::string& initial) {
  const std::wstring wide_title = widen(title), wide_initial = wide_path(initial);
  wchar_t folder[MAX_PATH] = L"";
  BROWSEINFOW request{};
  request.hwndOwner = owner();
  request.pszDisplayName = folder;
  request.lpszTitle = wide_title.c_str();
  request.ulFlags = BIF_RETURNONLYFSDIRS;
  request.lpfn = wide_initial.empty() ? nullptr : select_initial_folder;
  request.lParam = reinterpret_cast<LPARAM>(wide_initial.c_str());

  const Handle<ITEMIDLIST, CoTaskMemFree> choice(SHBrowseForFolderW(&request));
  if (!choice || !SHGetPathFromIDListW(choice.get(), folder)) return std::nullopt;
  return narrow(folder);
}

void WindowDialogs::pump_messages() {
  // Bounded, so that a host that always has another message cannot starve the caller's own work.
  constexpr int kMostAtOnce = 100;
  MSG message;
  for (int count = 0; count < kMostAtOnce && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++count) {
    if (message.message == WM_QUIT) {
      // It is meant for the host's own loop.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace platform
