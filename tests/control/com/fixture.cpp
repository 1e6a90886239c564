#include "tests/control/com/fixture.h"

#include "control/util.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/win32/wide.h"

namespace control {
namespace {

constexpr wchar_t kInternetSettings[] = LR"(Software\Microsoft\Windows\CurrentVersion\Internet Settings)";

void remove_proxy_settings() {
  for (const wchar_t* name : {L"ProxyEnable", L"ProxyServer"})
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kInternetSettings, name);
}

}  // namespace

Text::Text(std::string_view utf8) {
  const std::wstring wide = platform::widen(utf8, CP_UTF8);
  text_ = SysAllocStringLen(wide.data(), wide.size());
}

BSTR* Text::out() {
  SysFreeString(std::exchange(text_, nullptr));
  return &text_;
}

std::string Text::str() const { return platform::narrow({text_, SysStringLen(text_)}, CP_UTF8); }

OcxTest::OcxTest() {
  remove_proxy_settings();
  ClearDirectory(R"(C:\Program Files\palvex)");
  EXPECT_EQ(run(L"regsvr32 /s " + std::wstring(kOcx)), 0u);
  EXPECT_HRESULT_SUCCEEDED(OleInitialize(nullptr));
}

OcxTest::~OcxTest() {
  EXPECT_EQ(user.shown(), "") << "a dialog that the test did not expect";
  EXPECT_EQ(can_unload_now(), S_OK) << "an object was left behind";
  OleUninitialize();
  remove_proxy_settings();
}

ComPtr<IYarnwickNewAFX> OcxTest::create() {
  ComPtr<IYarnwickNewAFX> control;
  const HRESULT result = CoCreateInstance(__uuidof(YarnwickNewAFX), nullptr, CLSCTX_INPROC_SERVER,
                                          IID_PPV_ARGS(control.GetAddressOf()));
  if (FAILED(result)) throw std::runtime_error("no control: " + std::to_string(result));
  return control;
}

HRESULT OcxTest::can_unload_now() {
  const HMODULE module = GetModuleHandleW(kOcx);
  if (!module) return S_OK;
  void* const function = reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(3)));
  return reinterpret_cast<decltype(&DllCanUnloadNow)>(function)();
}

DWORD OcxTest::run(const std::wstring& command_line) { return run_at_once({command_line}).front(); }

std::vector<DWORD> OcxTest::run_at_once(const std::vector<std::wstring>& command_lines) {
  using Owned = platform::Handle<void, CloseHandle>;
  const std::wstring folder = platform::widen(platform::folder_of(platform::program_path()));
  std::vector<Owned> processes;
  for (std::wstring writable : command_lines) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &started)) {
      throw std::runtime_error("cannot run " + platform::narrow(writable));
    }
    CloseHandle(started.hThread);
    processes.emplace_back(started.hProcess);
  }
  std::vector<DWORD> exit_codes;
  for (const Owned& process : processes) {
    WaitForSingleObject(process.get(), INFINITE);
    exit_codes.push_back(1);
    GetExitCodeProcess(process.get(), &exit_codes.back());
  }
  return exit_codes;
}

void OcxTest::set_internet_setting(const wchar_t* name, DWORD value) {
  RegSetKeyValueW(HKEY_CURRENT_USER, kInternetSettings, name, REG_DWORD, &value, sizeof value);
}

void OcxTest::set_internet_setting(const wchar_t* name, const std::wstring& value) {
  RegSetKeyValueW(HKEY_CURRENT_USER, kInternetSettings, name, REG_SZ, value.c_str(),
                  (value.size() + 1) * sizeof(wchar_t));
}

}  // namespace control
