// The shipped .ocx, registered by regsvr32 in a prefix with no install folder and no proxy.
#pragma once

#include <YarnwickNewProj1_TLB.h>
#include <gmock/gmock.h>
#include <wrl/client.h>

#include "platform/handle.h"
#include "tests/support/box_watcher.h"
#include "tests/support/declaration_folder.h"

namespace control {

using Microsoft::WRL::ComPtr;

inline constexpr wchar_t kOcx[] = L"YarnwickNewProj1.ocx";
inline constexpr char kInstallDir[] = R"(C:\Program Files\palvex\yarnwick\)";

// A BSTR that the test writes and reads in UTF-8.
class Text {
 public:
  Text() = default;
  explicit Text(std::string_view utf8);
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() { SysFreeString(text_); }

  operator BSTR() const { return text_; }
  BSTR* out();
  std::string str() const;

 private:
  BSTR text_ = nullptr;
};

// What a test's own COM objects share. They live on its stack, so nothing is counted.
template <typename Interface>
class OnStack : public Interface {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == __uuidof(Interface) ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
};

template <typename Interface, typename Object>
ComPtr<Interface> as(const ComPtr<Object>& object) {
  ComPtr<Interface> result;
  if (FAILED(object.As(&result))) throw std::runtime_error(std::string("no ") + typeid(Interface).name());
  return result;
}

class OcxTest : public testing::Test {
 protected:
  OcxTest();
  ~OcxTest() override;

  static ComPtr<IYarnwickNewAFX> create();
  static HRESULT can_unload_now();

  // Runs a Windows program in the folder of the .ocx, and returns its exit code.
  static DWORD run(const std::wstring& command_line);
  // Runs them all at the same time, and returns their exit codes once all have ended.
  static std::vector<DWORD> run_at_once(const std::vector<std::wstring>& command_lines);

  static void set_internet_setting(const wchar_t* name, DWORD value);
  static void set_internet_setting(const wchar_t* name, const std::wstring& value);

  // The title of a plain box.
  static inline const std::string kProgram = "[control_library_tests] ";

  support::TempFolder temp;
  support::BoxWatcher user;
};

}  // namespace control
