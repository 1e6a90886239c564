#include "control/com/ole.h"

#include <atomic>
#include <climits>
#include <cstdio>

#include "platform/boundary.h"
#include "platform/win32/this_module.h"
#include "platform/win32/wide.h"

namespace control {
namespace {

std::atomic<long> g_module_uses = 0;

std::string describe(HRESULT code) {
  char text[32];
  std::snprintf(text, sizeof text, "OLE error %08lX", static_cast<unsigned long>(code));
  return text;
}

HRESULT with_error_info(HRESULT code, REFIID source, const char* description) noexcept {
  return platform::at_boundary(code, [&] {
    SetErrorInfo(0, nullptr);  // Better none than that of an earlier failure.
    ComPtr<ICreateErrorInfo> info;
    check(CreateErrorInfo(info.GetAddressOf()));
    info->SetGUID(source);
    info->SetDescription(platform::widen(description).data());
    SetErrorInfo(0, query<IErrorInfo>(info.Get()).Get());
    return code;
  });
}

}  // namespace

std::string to_gbk(BSTR text) { return platform::narrow(view(text)); }

BSTR new_bstr(std::wstring_view text) {
  BSTR result = SysAllocStringLen(text.data(), text.size());
  if (!result) throw std::bad_alloc();
  return result;
}

// Straight into the BSTR: a package's text is the largest the control hands out, and a 32-bit page may have
// no room for a copy of it on the way.
BSTR new_bstr(std::string_view gbk) {
  if (gbk.size() > INT_MAX) throw std::bad_alloc();
  const auto convert = [gbk](wchar_t* out, int room) {
    return MultiByteToWideChar(platform::kGbkCodePage, 0, gbk.data(), static_cast<int>(gbk.size()), out,
                               room);
  };
  const int length = gbk.empty() ? 0 : convert(nullptr, 0);
  if (!gbk.empty() && length == 0) throw ComError(HRESULT_FROM_WIN32(GetLastError()));
  Bstr text(SysAllocStringLen(nullptr, static_cast<UINT>(length)));
  if (!text) throw std::bad_alloc();
  if (length != 0 && convert(text.get(), length) != length)
    throw ComError(HRESULT_FROM_WIN32(GetLastError()));
  return text.release();
}

HRESULT give_interface(IUnknown* found, void** out) {
  if (!out) return E_POINTER;
  *out = found;
  if (!found) return E_NOINTERFACE;
  found->AddRef();
  return S_OK;
}

HRESULT get_property(IDispatch& object, DISPID id, VARIANT* value) {
  DISPPARAMS none{};
  return object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value, nullptr,
                       nullptr);
}

HRESULT put_property(IDispatch& object, DISPID id, VARIANT* value) {
  DISPID name = DISPID_PROPERTYPUT;
  DISPPARAMS arguments{value, &name, 1, 1};
  return object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &arguments, nullptr, nullptr,
                       nullptr);
}

ComError::ComError(HRESULT code) : std::runtime_error(describe(code)), code_(code) {}

HRESULT report_exception(REFIID source) noexcept {
  try {
    throw;
  } catch (const ComError& error) {
    return with_error_info(error.code(), source, error.what());
  } catch (const std::bad_alloc&) {
    return with_error_info(E_OUTOFMEMORY, source, "Out of memory");
  } catch (const std::exception& error) {
    return with_error_info(E_UNEXPECTED, source, error.what());
  } catch (...) {
    return with_error_info(E_UNEXPECTED, source, "Unknown error");
  }
}

void ModuleUse::lock() { ++g_module_uses; }
void ModuleUse::unlock() { --g_module_uses; }
bool ModuleUse::any() { return g_module_uses > 0; }

ComPtr<ITypeLib> load_type_library() {
  ComPtr<ITypeLib> library;
  check(LoadTypeLibEx(platform::file_name_of(platform::this_module()).c_str(), REGKIND_NONE,
                      library.GetAddressOf()));
  return library;
}

}  // namespace control
