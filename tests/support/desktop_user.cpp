// The person at the desktop during the example: a program of its own that writes each dialog of any process
// as a line, "box: [title] text", and then answers it, OK or Yes, until its input ends. It makes the file
// "user.ready" in its current folder once it watches. Its exit code is 1 when a box titled "错误" came up,
// the title of every failure that the control tells its user.

#include <atomic>
#include <cstdio>

#include "tests/support/box_watcher.h"

int main() {
  std::atomic<bool> saw_failure = false;
  {
    const support::BoxWatcher user(
        [&](const std::string& entry) {
          const std::string line = "box: " + entry + "\n";
          std::fwrite(line.data(), 1, line.size(), stdout);
          std::fflush(stdout);
          if (entry.starts_with("[错误]")) saw_failure = true;
        },
        support::BoxWatcher::Reach::kAnyProcess);
    if (std::FILE* ready = std::fopen("user.ready", "w")) std::fclose(ready);

    char ignored[256];
    DWORD count = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), ignored, sizeof ignored, &count, nullptr) && count > 0)
      continue;
  }
  return saw_failure ? 1 : 0;
}
