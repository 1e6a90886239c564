#include "platform/settings.h"

#include <cstring>
#include <stdexcept>

#include "platform/handle.h"
#include "platform/text.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

// The profile functions store a text in the machine's code page. Passing our bytes off as that code page gets
// them into the file unchanged, so that it holds GBK on a machine that is not Chinese too.
std::wstring to_profile(const std::string& text) { return widen(text, GetACP()); }
std::string from_profile(std::wstring_view text) { return narrow(text, GetACP()); }

class OpenKey final : public RegistryKey {
 public:
  explicit OpenKey(HKEY key) : key_(key) {}

  std::optional<u32> number(const std::string& name) const override {
    const std::optional<Value> value = query(name);
    if (!value) return std::nullopt;
    u32 result = 0;
    if (value->type != REG_DWORD || value->bytes.size() != sizeof result) refuse(name);
    std::memcpy(&result, value->bytes.data(), sizeof result);
    return result;
  }

  std::optional<std::string> text(const std::string& name) const override {
    const std::optional<Value> value = query(name);
    if (!value) return std::nullopt;
    if (value->type != REG_SZ && value->type != REG_EXPAND_SZ) refuse(name);
    std::wstring wide(value->bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), value->bytes.data(), wide.size() * sizeof(wchar_t));
    return std::string(up_to_nul(narrow(wide)));
  }

 private:
  struct Value {
    DWORD type;
    std::string bytes;
  };

  [[noreturn]] static void refuse(const std::string& name) {
    throw std::runtime_error("The registry value " + name + " has the wrong type");
  }

  std::optional<Value> query(const std::string& name) const {
    Value value{};
    DWORD size = sizeof(DWORD);
    LSTATUS status = ERROR_MORE_DATA;
    while (status == ERROR_MORE_DATA) {
      value.bytes.resize(size);
      status = RegQueryValueExW(key_.get(), widen(name).c_str(), nullptr, &value.type,
                                reinterpret_cast<BYTE*>(value.bytes.data()), &size);
    }
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (status != ERROR_SUCCESS) throw std::runtime_error("The registry value " + name + " cannot be read");
    value.bytes.resize(size);
    return value;
  }

  Handle<HKEY__, RegCloseKey> key_;
};

}  // namespace

std::string read_ini(const std::string& path, const std::string& section, const std::string& key) {
  wchar_t value[1024];
  const DWORD length = GetPrivateProfileStringW(to_profile(section).c_str(), to_profile(key).c_str(), L"",
                                                value, std::size(value), wide_path(path).c_str());
  return from_profile({value, length});
}

bool write_ini(const std::string& path, const std::string& section, const std::string& key,
               const std::string& value) {
  return WritePrivateProfileStringW(to_profile(section).c_str(), to_profile(key).c_str(),
                                    to_profile(value).c_str(), wide_path(path).c_str());
}

std::unique_ptr<RegistryKey> open_user_key(const std::string& path) {
  HKEY key = nullptr;
  const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, widen(path).c_str(), 0, nullptr, 0,
                                         KEY_QUERY_VALUE, nullptr, &key, nullptr);
  return status == ERROR_SUCCESS ? std::make_unique<OpenKey>(key) : nullptr;
}

}  // namespace platform
