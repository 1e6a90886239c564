#include "platform/ownerless_dialogs.h"

#include <cstdio>

#include "platform/text.h"

namespace platform {
namespace {

class StandardErrorDialogs final : public Dialogs {
 public:
  void show(const std::string& text) override { inform(text, ""); }
  void inform(const std::string& text, const std::string& title) override {
    std::fprintf(stderr, "%s: %s\n", utf8_from_gbk(title).c_str(), utf8_from_gbk(text).c_str());
  }
  bool ask(const std::string& text, const std::string& title) override {
    inform(text, title);
    return false;
  }
  std::optional<std::string> choose_folder(const std::string& /*title*/,
                                           const std::string& /*initial*/) override {
    return std::nullopt;
  }
  void pump_messages() override {}
};

}  // namespace

Dialogs& ownerless_dialogs() {
  static StandardErrorDialogs dialogs;
  return dialogs;
}

}  // namespace platform
