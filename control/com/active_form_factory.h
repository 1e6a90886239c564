// The class object of a control: it describes the class, makes its instances and keeps its registry entries.
#pragma once

#include <memory>

#include "control/com/active_form.h"

namespace control {

struct ControlClass {
  CLSID clsid;
  IID interface_id;
  IID events_id;
  const wchar_t* prog_id;
  const wchar_t* description;
  std::unique_ptr<TActiveForm> (*make_form)(FormSite& site);
  int toolbox_bitmap;
  DWORD misc_status;
};

// Lives as long as the module; a reference to it keeps the module loaded. Its controls are
// apartment-threaded.
class TActiveFormFactory final : public IClassFactory {
 public:
  explicit TActiveFormFactory(const ControlClass& control_class) : class_(control_class) {}

  REFCLSID clsid() const { return class_.clsid; }

  // The class, its ProgID and the type library. A registration that fails is taken back, and taking back one
  // that is not there succeeds. Both throw ComError.
  void register_class() const;
  void unregister_class() const;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  STDMETHODIMP LockServer(BOOL lock) override;

 private:
  const ControlClass class_;
};

}  // namespace control
