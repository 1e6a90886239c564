// The OLE side of the control: what a container needs to embed a form, draw it, load it and listen to it.
//
// This is the COM object proper. It holds the reference count and owns the form, whose dual interface it
// offers as one of its own.
#pragma once

#include "control/com/active_form_factory.h"
#include "control/com/connection_point.h"

namespace control {

class TActiveFormControl final : public IOleObject,
                                 public IOleInPlaceObject,
                                 public IOleInPlaceActiveObject,
                                 public IOleControl,
                                 public IViewObject2,
                                 public IPersistPropertyBag,
                                 public IProvideClassInfo2,
                                 public IConnectionPointContainer,
                                 public ISpecifyPropertyPages,
                                 public ISupportErrorInfo,
                                 private FormSite {
 public:
  static ComPtr<IUnknown> create(const ControlClass& control_class);

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override;

  // IOleObject
  STDMETHODIMP SetClientSite(IOleClientSite* site) override;
  STDMETHODIMP GetClientSite(IOleClientSite** site) override { return give(client_site_.Get(), site); }
  STDMETHODIMP Close(DWORD save_option) override;
  STDMETHODIMP DoVerb(LONG verb, MSG*, IOleClientSite*, LONG, HWND, const RECT*) override;
  STDMETHODIMP GetUserClassID(CLSID* clsid) override { return GetClassID(clsid); }
  STDMETHODIMP GetUserType(DWORD form, LPOLESTR* type) override {
    return OleRegGetUserType(class_.clsid, form, type);
  }
  STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override { return give_value(class_.misc_status, status); }
  STDMETHODIMP SetExtent(DWORD aspect, SIZEL* extent) override;
  STDMETHODIMP GetExtent(DWORD aspect, SIZEL* extent) override;
  STDMETHODIMP Advise(IAdviseSink* sink, DWORD* cookie) override {
    return advise_holder_->Advise(sink, cookie);
  }
  STDMETHODIMP Unadvise(DWORD cookie) override { return advise_holder_->Unadvise(cookie); }
  STDMETHODIMP EnumAdvise(IEnumSTATDATA** sinks) override { return advise_holder_->EnumAdvise(sinks); }
  // It registers no verbs: a host sends the standard ones.
  STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override { return give_nothing(OLEOBJ_E_NOVERBS, verbs); }
  // The rest is about linked documents and the clipboard.
  STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP Update() override { return S_OK; }
  STDMETHODIMP IsUpToDate() override { return S_OK; }
  STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    return give_nothing(E_NOTIMPL, moniker);
  }
  STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetClipboardData(DWORD, IDataObject** data) override { return give_nothing(E_NOTIMPL, data); }
  STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // IOleInPlaceObject
  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP InPlaceDeactivate() override;
  STDMETHODIMP UIDeactivate() override;
  STDMETHODIMP SetObjectRects(const RECT* position, const RECT* clip) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP ReactivateAndUndo() override { return INPLACE_E_NOTUNDOABLE; }

  // IOleInPlaceActiveObject and IOleControl. The form has no keys, tools or ambient properties of its own.
  STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(const RECT*, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP GetControlInfo(CONTROLINFO*) override { return E_NOTIMPL; }
  STDMETHODIMP OnMnemonic(MSG*) override { return E_NOTIMPL; }
  STDMETHODIMP OnAmbientPropertyChange(DISPID) override { return S_OK; }
  STDMETHODIMP FreezeEvents(BOOL freeze) override;

  // IViewObject2
  STDMETHODIMP Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC device, const RECTL* bounds,
                    const RECTL*, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override;
  STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  STDMETHODIMP GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, SIZEL* extent) override {
    return GetExtent(aspect, extent);
  }
  STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) override {
    return give_nothing(E_NOTIMPL, colors);
  }
  STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }

  // IPersistPropertyBag
  STDMETHODIMP GetClassID(CLSID* clsid) override { return give_value(class_.clsid, clsid); }
  STDMETHODIMP InitNew() override { return S_OK; }
  STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override;
  STDMETHODIMP Save(IPropertyBag* bag, BOOL, BOOL) override;

  // IProvideClassInfo2
  STDMETHODIMP GetClassInfo(ITypeInfo** type) override { return give(class_type_.Get(), type); }
  STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

  // IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override {
    return events_.enumerate(points);
  }
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return events_.find(iid, point);
  }

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pages) override;

  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;

 private:
  explicit TActiveFormControl(const ControlClass& control_class);
  ~TActiveFormControl();

  // FormSite
  IUnknown& unknown() override { return *static_cast<IOleObject*>(this); }
  ITypeInfo& interface_type() override { return *interface_type_.Get(); }
  ComPtr<ISimpleFrameSite> frame_site() override { return frame_site_; }
  bool events_frozen() override { return freezes_ > 0; }
  void view_changed() override;
  void focus_changed(bool focused) override;

  IUnknown* find_interface(REFIID iid);
  void activate_in_place();
  void activate_ui();
  void announce_active_object(IOleInPlaceActiveObject* object);

  ModuleUse module_use_;
  ULONG references_ = 0;
  const ControlClass& class_;
  ComPtr<ITypeInfo> class_type_, interface_type_;
  std::unique_ptr<TActiveForm> form_;
  ConnectionPoint events_;
  int freezes_ = 0;
  SIZEL extent_;

  ComPtr<IOleClientSite> client_site_;
  ComPtr<ISimpleFrameSite> frame_site_;
  ComPtr<IOleAdviseHolder> advise_holder_;
  ComPtr<IAdviseSink> view_sink_;
  DWORD view_flags_ = 0;

  // Set while the control is active in place.
  ComPtr<IOleInPlaceSite> in_place_site_;
  ComPtr<IOleInPlaceFrame> frame_;
  ComPtr<IOleInPlaceUIWindow> document_;
  bool ui_active_ = false;
};

}  // namespace control
