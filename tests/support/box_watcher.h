// A user at the real dialogs: it notes down each one that comes up on the desktop and answers it, either in
// any process or only in this one and those it started.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace support {

class BoxWatcher {
 public:
  // Tests that run side by side share Wine's desktop, so a test's watcher keeps to its own process and the
  // processes that it started, and leaves another test's boxes to that test.
  enum class Reach { kOwnProcesses, kAnyProcess };

  // `note` hears of each dialog, as shown() gives it, before the dialog is answered.
  explicit BoxWatcher(std::function<void(const std::string&)> note = {}, Reach reach = Reach::kOwnProcesses);

  // What was shown since the last call, in UTF-8, as "[title] text" with " + " between two. A folder browser
  // has "browser" for its title, and a box with Yes and No has "?" after its own.
  std::string shown();

  // Whether to press OK or Yes, rather than Cancel or No. In a browser, OK takes the folder that it opened
  // on. Wine's browser now and then fails to open on the one it is given; that one is cancelled and not noted
  // down, so that nothing lands on the desktop, and the caller asks again.
  std::atomic<bool> agrees = true;
  // The owner of the last dialog.
  std::atomic<HWND> owner = nullptr;

 private:
  void answer(HWND dialog);
  bool is_ours(HWND dialog);

  Reach reach_;
  std::map<DWORD, bool> ours_;  // By process, as the watcher's thread has found it.

  std::function<void(const std::string&)> note_;
  std::mutex lock_;
  std::string shown_;
  std::jthread thread_;
};

}  // namespace support
