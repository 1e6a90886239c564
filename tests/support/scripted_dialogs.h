// A user who answers as a test says, and notes down what was shown.
#pragma once

#include <functional>
#include <utility>

#include "platform/dialogs.h"
#include "tests/support/temp_folder.h"

namespace support {

class ScriptedDialogs final : public platform::Dialogs {
 public:
  // What was shown since the last call, in UTF-8, as "[title] text" with " + " between two.
  std::string shown() { return std::exchange(shown_, {}); }

  bool answer = false;
  std::optional<std::string> folder;
  // Runs wherever the real dialogs would run the thread's messages.
  std::function<void()> meanwhile = [] {};

  void show(const std::string& text) override { note("", text); }
  void inform(const std::string& text, const std::string& title) override { note(title, text); }
  bool ask(const std::string& text, const std::string& title) override {
    note(title + "?", text);
    return answer;
  }
  std::optional<std::string> choose_folder(const std::string& title, const std::string& initial) override {
    note(title, initial);
    return folder;
  }
  void pump_messages() override { meanwhile(); }

 private:
  void note(const std::string& title, const std::string& text) {
    shown_ += (shown_.empty() ? "[" : " + [") + utf8(title) + "] " + utf8(text);
    meanwhile();
  }

  std::string shown_;
};

}  // namespace support
