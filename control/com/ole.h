// The COM idioms of the control: owners, the one catch at each method, and the count that keeps the module
// loaded.
#pragma once

#include <windows.h>

#include <ocidl.h>
#include <olectl.h>
#include <wrl/client.h>

#include <stdexcept>
#include <string>
#include <type_traits>

#include "platform/handle.h"

namespace control {

using Microsoft::WRL::ComPtr;
using Bstr = platform::Handle<OLECHAR, SysFreeString>;

struct Variant : VARIANT {
  Variant() : VARIANT{} {}
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(this); }
};

// The scripting interface speaks UTF-16 and everything behind it GBK. A null BSTR is the empty text.
inline std::wstring_view view(BSTR text) { return {text, SysStringLen(text)}; }
std::string to_gbk(BSTR text);
[[nodiscard]] BSTR new_bstr(std::wstring_view text);
[[nodiscard]] BSTR new_bstr(std::string_view gbk);

// Null if the object is, or lacks the interface.
template <typename Interface>
ComPtr<Interface> query(IUnknown* object) {
  ComPtr<Interface> result;
  if (object) object->QueryInterface(IID_PPV_ARGS(result.GetAddressOf()));
  return result;
}

// Hands an interface to a caller with a reference of its own.
template <typename Interface>
HRESULT give(std::type_identity_t<Interface>* object, Interface** out) {
  if (!out) return E_POINTER;
  if (object) object->AddRef();
  *out = object;
  return S_OK;
}

// The same for a plain value.
template <typename Value>
HRESULT give_value(std::type_identity_t<Value> value, Value* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// The answer of a method that has nothing to give: the caller's pointer emptied, so that a host that releases
// whatever came back releases nothing.
template <typename Object>
HRESULT give_nothing(HRESULT reason, Object** out) {
  if (out) *out = nullptr;
  return reason;
}

// The end of a QueryInterface that has `found` this, or null.
HRESULT give_interface(IUnknown* found, void** out);

HRESULT get_property(IDispatch& object, DISPID id, VARIANT* value);
HRESULT put_property(IDispatch& object, DISPID id, VARIANT* value);

class ComError : public std::runtime_error {
 public:
  explicit ComError(HRESULT code);
  HRESULT code() const { return code_; }

 private:
  HRESULT code_;
};

inline void check(HRESULT result) {
  if (FAILED(result)) throw ComError(result);
}

// For a catch block: the exception's HRESULT, with its text left as the thread's error information.
HRESULT report_exception(REFIID source) noexcept;

// Runs the body of a COM method. It may return an HRESULT, or nothing for S_OK.
template <typename Body>
HRESULT com_method(REFIID source, Body body) noexcept {
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      return S_OK;
    } else {
      return body();
    }
  } catch (...) {
    return report_exception(source);
  }
}

// While one of these exists, or a lock is held, COM must not unload the module.
class ModuleUse {
 public:
  ModuleUse() { lock(); }
  ModuleUse(const ModuleUse&) { lock(); }
  ModuleUse& operator=(const ModuleUse&) = default;
  ~ModuleUse() { unlock(); }

  static void lock();
  static void unlock();
  static bool any();
};

// The module's own type library, whether it is registered or not.
ComPtr<ITypeLib> load_type_library();

}  // namespace control
