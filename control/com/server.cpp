// The four exports of an in-process COM server, and the one class that it serves.

#include "control/com/YarnwickNewImpl1.h"
#include "control/com/active_form_factory.h"

namespace {

using namespace control;

std::unique_ptr<TActiveForm> make_form(FormSite& site) { return std::make_unique<TYarnwickNewAFX>(site); }

TActiveFormFactory g_factory({
    .clsid = __uuidof(YarnwickNewAFX),
    .interface_id = __uuidof(IYarnwickNewAFX),
    .events_id = __uuidof(IYarnwickNewAFXEvents),
    .prog_id = L"YarnwickNewProj1.YarnwickNewAFX",
    .description = L"YarnwickNewX Control",
    .make_form = make_form,
    .toolbox_bitmap = 1,
    .misc_status = OLEMISC_SIMPLEFRAME | OLEMISC_ACTSLIKELABEL,
});

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (clsid == g_factory.clsid()) return g_factory.QueryInterface(iid, out);
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleUse::any() ? S_FALSE : S_OK; }

STDAPI DllRegisterServer() {
  return com_method(IID_NULL, [] { g_factory.register_class(); });
}

STDAPI DllUnregisterServer() {
  return com_method(IID_NULL, [] { g_factory.unregister_class(); });
}
