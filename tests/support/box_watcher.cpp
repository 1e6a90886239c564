#include "tests/support/box_watcher.h"

#include <commctrl.h>
#include <tlhelp32.h>

#include <utility>

#include "platform/handle.h"
#include "platform/win32/wide.h"

namespace support {
namespace {

constexpr wchar_t kDialogClass[] = L"#32770";

std::string text_of(HWND window) {
  wchar_t text[1024] = L"";
  SendMessageW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
  return platform::narrow(text, CP_UTF8);
}

// That of the first label that has any: the other one is the icon.
std::string label_of(HWND dialog) {
  std::string text;
  for (HWND label = nullptr; text.empty() && (label = FindWindowExW(dialog, label, L"Static", nullptr));)
    text = text_of(label);
  return text;
}

bool has_button(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)); }

// Whether the browser's tree has a folder selected other than its root, the desktop.
bool has_found_its_folder(HWND tree) {
  const HTREEITEM selected = TreeView_GetSelection(tree);
  return selected && selected != TreeView_GetRoot(tree);
}

void press(HWND dialog, int button) {
  PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(button), 0);
  while (IsWindow(dialog)) Sleep(1);
}

// Whether `process` is `ancestor` or was started by it, or by a process that it started, and so on.
bool descends_from(DWORD process, DWORD ancestor) {
  using Snapshot = platform::Handle<void, CloseHandle>;
  const Snapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) return false;
  std::map<DWORD, DWORD> parents;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry))
    parents[entry.th32ProcessID] = entry.th32ParentProcessID;
  // Bounded, as a parent's number may have been taken again by a process that it started.
  for (int level = 0; level < 16 && process != 0; ++level) {
    if (process == ancestor) return true;
    const auto parent = parents.find(process);
    if (parent == parents.end()) return false;
    process = parent->second;
  }
  return false;
}

}  // namespace

BoxWatcher::BoxWatcher(std::function<void(const std::string&)> note, Reach reach)
    : reach_(reach), note_(std::move(note)), thread_([this](const std::stop_token& token) {
        for (; !token.stop_requested(); Sleep(5)) {
          for (HWND dialog = nullptr; (dialog = FindWindowExW(nullptr, dialog, kDialogClass, nullptr));) {
            if (IsWindowVisible(dialog) && is_ours(dialog)) {
              answer(dialog);
              break;
            }
          }
        }
      }) {}

bool BoxWatcher::is_ours(HWND dialog) {
  if (reach_ == Reach::kAnyProcess) return true;
  DWORD process = 0;
  GetWindowThreadProcessId(dialog, &process);
  const auto known = ours_.find(process);
  if (known != ours_.end()) return known->second;
  return ours_[process] = descends_from(process, GetCurrentProcessId());
}

std::string BoxWatcher::shown() {
  const std::lock_guard guard(lock_);
  return std::exchange(shown_, {});
}

void BoxWatcher::answer(HWND dialog) {
  const HWND tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
  if (tree && agrees && !has_found_its_folder(tree)) return press(dialog, IDCANCEL);

  const bool is_question = has_button(dialog, IDYES);
  const std::string title = tree ? "browser" : text_of(dialog) + (is_question ? "?" : "");
  const std::string entry = "[" + title + "] " + label_of(dialog);
  {
    const std::lock_guard guard(lock_);
    shown_ += (shown_.empty() ? "" : " + ") + entry;
  }
  if (note_) note_(entry);
  owner = GetWindow(dialog, GW_OWNER);

  int button = tree && !agrees ? IDCANCEL : IDOK;
  if (is_question) button = agrees ? IDYES : IDNO;
  press(dialog, button);
}

}  // namespace support
