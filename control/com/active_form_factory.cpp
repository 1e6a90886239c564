#include "control/com/active_form_factory.h"

#include <comcat.h>

#include "control/com/active_form_control.h"
#include "platform/win32/this_module.h"

namespace control {
namespace {

std::wstring text_of(REFGUID guid) {
  wchar_t text[40];
  StringFromGUID2(guid, text, std::size(text));
  return text;
}

TLIBATTR attributes_of(ITypeLib& library) {
  TLIBATTR* borrowed = nullptr;
  check(library.GetLibAttr(&borrowed));
  const TLIBATTR attributes = *borrowed;
  library.ReleaseTLibAttr(borrowed);
  return attributes;
}

void write_value(const std::wstring& key, const std::wstring& value, const wchar_t* name = nullptr) {
  const DWORD size = (value.size() + 1) * sizeof(wchar_t);
  const LSTATUS status = RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, value.c_str(), size);
  if (status != ERROR_SUCCESS) throw ComError(SELFREG_E_CLASS);
}

void delete_key(const std::wstring& key) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) throw ComError(SELFREG_E_CLASS);
}

bool key_exists(const std::wstring& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
    return false;
  RegCloseKey(opened);
  return true;
}

}  // namespace

void TActiveFormFactory::register_class() const try {
  std::wstring file = platform::file_name_of(platform::this_module());
  const ComPtr<ITypeLib> library = load_type_library();
  if (FAILED(RegisterTypeLib(library.Get(), file.data(), nullptr))) throw ComError(SELFREG_E_TYPELIB);
  const TLIBATTR attributes = attributes_of(*library.Get());

  const std::wstring key = L"CLSID\\" + text_of(class_.clsid);
  const std::wstring prog_id = class_.prog_id;
  write_value(key, class_.description);
  write_value(key + L"\\InprocServer32", file);
  write_value(key + L"\\InprocServer32", L"Apartment", L"ThreadingModel");
  write_value(key + L"\\ProgID", prog_id);
  write_value(key + L"\\TypeLib", text_of(attributes.guid));
  write_value(key + L"\\Version",
              std::to_wstring(attributes.wMajorVerNum) + L"." + std::to_wstring(attributes.wMinorVerNum));
  write_value(key + L"\\Control", L"");
  write_value(key + L"\\Implemented Categories\\" + text_of(CATID_Control), L"");
  write_value(key + L"\\MiscStatus", L"0");
  write_value(key + L"\\MiscStatus\\" + std::to_wstring(DVASPECT_CONTENT),
              std::to_wstring(class_.misc_status));
  write_value(key + L"\\ToolboxBitmap32", file + L"," + std::to_wstring(class_.toolbox_bitmap));
  write_value(prog_id, class_.description);
  write_value(prog_id + L"\\CLSID", text_of(class_.clsid));
} catch (...) {
  com_method(IID_NULL, [this] { unregister_class(); });
  throw;
}

void TActiveFormFactory::unregister_class() const {
  delete_key(class_.prog_id);
  delete_key(L"CLSID\\" + text_of(class_.clsid));

  const TLIBATTR library = attributes_of(*load_type_library().Get());
  if (key_exists(L"TypeLib\\" + text_of(library.guid)) &&
      FAILED(UnRegisterTypeLib(library.guid, library.wMajorVerNum, library.wMinorVerNum, library.lcid,
                               library.syskind))) {
    throw ComError(SELFREG_E_TYPELIB);
  }
}

STDMETHODIMP TActiveFormFactory::QueryInterface(REFIID iid, void** out) {
  return give_interface(iid == IID_IUnknown || iid == IID_IClassFactory ? this : nullptr, out);
}

STDMETHODIMP_(ULONG) TActiveFormFactory::AddRef() {
  ModuleUse::lock();
  return 2;
}

STDMETHODIMP_(ULONG) TActiveFormFactory::Release() {
  ModuleUse::unlock();
  return 1;
}

STDMETHODIMP TActiveFormFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com_method(IID_IClassFactory,
                    [&] { return TActiveFormControl::create(class_)->QueryInterface(iid, out); });
}

STDMETHODIMP TActiveFormFactory::LockServer(BOOL lock) {
  lock ? ModuleUse::lock() : ModuleUse::unlock();
  return S_OK;
}

}  // namespace control
