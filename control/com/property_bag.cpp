#include "control/com/property_bag.h"

#include <vector>

namespace control {
namespace {

struct Property {
  DISPID id;
  Bstr name;
};

std::vector<Property> writable_properties(IDispatch& object) {
  ComPtr<ITypeInfo> type;
  check(object.GetTypeInfo(0, LOCALE_NEUTRAL, type.GetAddressOf()));
  std::vector<Property> properties;
  FUNCDESC* function = nullptr;
  for (UINT index = 0; SUCCEEDED(type->GetFuncDesc(index, &function)); ++index) {
    const DISPID id = function->memid;
    const bool puts = function->invkind == INVOKE_PROPERTYPUT;
    type->ReleaseFuncDesc(function);
    if (!puts) continue;
    BSTR name = nullptr;
    check(type->GetDocumentation(id, &name, nullptr, nullptr, nullptr));
    properties.push_back({id, Bstr(name)});
  }
  return properties;
}

}  // namespace

void load_properties(IDispatch& object, IPropertyBag& bag, IErrorLog* log) {
  for (const auto& [id, name] : writable_properties(object)) {
    Variant value;
    if (FAILED(bag.Read(name.get(), &value, log))) continue;
    EXCEPINFO error{};
    error.scode = put_property(object, id, &value);
    if (FAILED(error.scode) && log) log->AddError(name.get(), &error);
  }
}

void save_properties(IDispatch& object, IPropertyBag& bag,
                     const std::function<bool(std::wstring_view)>& is_stored) {
  for (const auto& [id, name] : writable_properties(object)) {
    if (!is_stored(view(name.get()))) continue;
    Variant value;
    check(get_property(object, id, &value));
    // A bag need not be able to hold an object, and one that cannot does without the font.
    const HRESULT written = bag.Write(name.get(), &value);
    if (value.vt != VT_DISPATCH) check(written);
  }
}

}  // namespace control
