#include "control/com/active_form_control.h"

#include <algorithm>
#include <utility>

#include "control/com/property_bag.h"

namespace control {

// Any call out to the container may come back in, to close the control or to let go of it. So a method that
// calls out holds a reference to the control, changes its own state first, and calls through a copy of the
// container's pointer.

// ---- Life and identity

ComPtr<IUnknown> TActiveFormControl::create(const ControlClass& control_class) {
  auto* const control = new TActiveFormControl(control_class);
  ComPtr<IUnknown> owner = &control->unknown();
  control->form_->Create();
  return owner;
}

TActiveFormControl::TActiveFormControl(const ControlClass& control_class)
    : class_(control_class),
      form_(class_.make_form(*this)),
      events_(*this, class_.events_id, [this](IUnknown* sink) { form_->EventSinkChanged(sink); }),
      extent_(form_->design_extent()) {
  const ComPtr<ITypeLib> library = load_type_library();
  check(library->GetTypeInfoOfGuid(class_.clsid, class_type_.GetAddressOf()));
  check(library->GetTypeInfoOfGuid(class_.interface_id, interface_type_.GetAddressOf()));
  check(CreateOleAdviseHolder(advise_holder_.GetAddressOf()));
}

TActiveFormControl::~TActiveFormControl() { form_->destroy_window(); }

STDMETHODIMP_(ULONG) TActiveFormControl::Release() {
  if (--references_ > 0) return references_;
  references_ = 1;  // The window's last messages take and drop references.
  delete this;
  return 0;
}

STDMETHODIMP TActiveFormControl::QueryInterface(REFIID iid, void** out) {
  return give_interface(find_interface(iid), out);
}

IUnknown* TActiveFormControl::find_interface(REFIID iid) {
  if (iid == IID_IDispatch || iid == class_.interface_id) return &form_->dispatch();
  if (iid == IID_IUnknown || iid == IID_IOleObject) return &unknown();
  if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject) return static_cast<IOleInPlaceObject*>(this);
  if (iid == IID_IOleInPlaceActiveObject) return static_cast<IOleInPlaceActiveObject*>(this);
  if (iid == IID_IOleControl) return static_cast<IOleControl*>(this);
  if (iid == IID_IViewObject || iid == IID_IViewObject2) return static_cast<IViewObject2*>(this);
  if (iid == IID_IPersist || iid == IID_IPersistPropertyBag) return static_cast<IPersistPropertyBag*>(this);
  if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2)
    return static_cast<IProvideClassInfo2*>(this);
  if (iid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
  if (iid == IID_ISpecifyPropertyPages) return static_cast<ISpecifyPropertyPages*>(this);
  if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
  return nullptr;
}

STDMETHODIMP TActiveFormControl::GetGUID(DWORD kind, GUID* guid) {
  return kind == GUIDKIND_DEFAULT_SOURCE_DISP_IID ? give_value(class_.events_id, guid) : E_INVALIDARG;
}

STDMETHODIMP TActiveFormControl::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == class_.interface_id ? S_OK : S_FALSE;
}

STDMETHODIMP TActiveFormControl::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  return com_method(IID_ISpecifyPropertyPages, [&] {
    const std::vector<CLSID> defined = form_->DefinePropertyPages();
    *pages = {0, static_cast<GUID*>(CoTaskMemAlloc(defined.size() * sizeof(GUID)))};
    if (!pages->pElems) throw std::bad_alloc();
    std::ranges::copy(defined, pages->pElems);
    pages->cElems = defined.size();
  });
}

STDMETHODIMP TActiveFormControl::FreezeEvents(BOOL freeze) {
  freezes_ = std::max(0, freezes_ + (freeze ? 1 : -1));
  return S_OK;
}

// ---- Persistence

STDMETHODIMP TActiveFormControl::Load(IPropertyBag* bag, IErrorLog* log) {
  if (!bag) return E_POINTER;
  return com_method(IID_IPersistPropertyBag, [&] { load_properties(form_->dispatch(), *bag, log); });
}

STDMETHODIMP TActiveFormControl::Save(IPropertyBag* bag, BOOL /*clear_dirty*/, BOOL /*defaults_too*/) {
  if (!bag) return E_POINTER;
  return com_method(IID_IPersistPropertyBag, [&] {
    save_properties(form_->dispatch(), *bag,
                    [this](std::wstring_view name) { return form_->is_stored(name); });
  });
}

// ---- Embedding and activation

STDMETHODIMP TActiveFormControl::SetClientSite(IOleClientSite* site) {
  const ComPtr<IUnknown> alive = &unknown();
  if (site != client_site_.Get()) InPlaceDeactivate();
  frame_site_ = query<ISimpleFrameSite>(site);
  client_site_ = site;
  return S_OK;
}

STDMETHODIMP TActiveFormControl::Close(DWORD /*save_option*/) {
  const ComPtr<IUnknown> alive = &unknown();
  InPlaceDeactivate();
  advise_holder_->SendOnClose();
  return S_OK;
}

STDMETHODIMP TActiveFormControl::DoVerb(LONG verb, MSG*, IOleClientSite*, LONG, HWND, const RECT*) {
  const ComPtr<IUnknown> alive = &unknown();
  return com_method(IID_IOleObject, [&] {
    if (verb == OLEIVERB_HIDE) return InPlaceDeactivate();
    if (verb < 0 && verb != OLEIVERB_SHOW && verb != OLEIVERB_INPLACEACTIVATE &&
        verb != OLEIVERB_UIACTIVATE) {
      return E_NOTIMPL;
    }
    activate_in_place();
    if (verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_SHOW && form_->window()) {
      activate_ui();
      SetFocus(form_->window());
    }
    // An unknown positive verb counts as the primary one.
    return verb > 0 ? OLEOBJ_S_INVALIDVERB : S_OK;
  });
}

void TActiveFormControl::activate_in_place() {
  if (form_->window()) return;
  const ComPtr<IOleClientSite> client = client_site_;
  const ComPtr<IOleInPlaceSite> site = query<IOleInPlaceSite>(client.Get());
  if (!site) throw ComError(E_UNEXPECTED);
  if (!in_place_site_) {
    if (site->CanInPlaceActivate() != S_OK) throw ComError(E_FAIL);
    in_place_site_ = site;
    site->OnInPlaceActivate();
  }
  try {
    HWND parent = nullptr;
    RECT position{}, clip{};
    OLEINPLACEFRAMEINFO frame_info{};
    frame_info.cb = sizeof frame_info;
    check(site->GetWindow(&parent));
    check(site->GetWindowContext(frame_.ReleaseAndGetAddressOf(), document_.ReleaseAndGetAddressOf(),
                                 &position, &clip, &frame_info));
    form_->create_window(parent, position);
    SetObjectRects(&position, &clip);
  } catch (...) {
    InPlaceDeactivate();
    throw;
  }
  client->ShowObject();
}

void TActiveFormControl::activate_ui() {
  const ComPtr<IOleInPlaceSite> site = in_place_site_;
  if (!site || std::exchange(ui_active_, true)) return;
  site->OnUIActivate();
  announce_active_object(this);
}

void TActiveFormControl::announce_active_object(IOleInPlaceActiveObject* object) {
  for (const ComPtr<IOleInPlaceUIWindow>& window : {ComPtr<IOleInPlaceUIWindow>(frame_.Get()), document_}) {
    if (!window) continue;
    window->SetActiveObject(object, nullptr);
    if (object) window->SetBorderSpace(nullptr);  // The container may keep its tools.
  }
}

void TActiveFormControl::focus_changed(bool focused) {
  if (focused) activate_ui();
  if (const auto site = query<IOleControlSite>(client_site_.Get())) site->OnFocus(focused);
}

STDMETHODIMP TActiveFormControl::UIDeactivate() {
  const ComPtr<IUnknown> alive = &unknown();
  const ComPtr<IOleInPlaceSite> site = in_place_site_;
  if (!std::exchange(ui_active_, false)) return S_OK;
  announce_active_object(nullptr);
  if (site) site->OnUIDeactivate(FALSE);
  return S_OK;
}

STDMETHODIMP TActiveFormControl::InPlaceDeactivate() {
  const ComPtr<IUnknown> alive = &unknown();
  UIDeactivate();
  const ComPtr<IOleInPlaceSite> site = std::move(in_place_site_);
  frame_.Reset();
  document_.Reset();
  form_->destroy_window();
  if (site) site->OnInPlaceDeactivate();
  return S_OK;
}

STDMETHODIMP TActiveFormControl::GetWindow(HWND* window) {
  const HRESULT result = give_value(form_->window(), window);
  return FAILED(result) || *window ? result : E_FAIL;
}

STDMETHODIMP TActiveFormControl::SetObjectRects(const RECT* position, const RECT* clip) {
  if (!position) return E_POINTER;
  const HWND window = form_->window();
  if (!window) return S_OK;
  RECT shown = *position;
  if (clip) IntersectRect(&shown, position, clip);
  const bool clipped = !EqualRect(&shown, position);
  OffsetRect(&shown, -position->left, -position->top);
  SetWindowRgn(window, clipped ? CreateRectRgnIndirect(&shown) : nullptr,
               TRUE);  // The window owns the region.
  MoveWindow(window, position->left, position->top, position->right - position->left,
             position->bottom - position->top, TRUE);
  return S_OK;
}

// ---- Size and drawing

STDMETHODIMP TActiveFormControl::SetExtent(DWORD aspect, SIZEL* extent) {
  if (!extent) return E_POINTER;
  return aspect == DVASPECT_CONTENT ? give_value(*extent, &extent_) : DV_E_DVASPECT;
}

STDMETHODIMP TActiveFormControl::GetExtent(DWORD aspect, SIZEL* extent) {
  return aspect == DVASPECT_CONTENT ? give_value(extent_, extent) : DV_E_DVASPECT;
}

STDMETHODIMP TActiveFormControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC device,
                                      const RECTL* bounds, const RECTL*, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR),
                                      ULONG_PTR) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!bounds) return E_INVALIDARG;
  form_->draw(device, {bounds->left, bounds->top, bounds->right, bounds->bottom});
  return S_OK;
}

STDMETHODIMP TActiveFormControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
  if (sink && !(aspects & DVASPECT_CONTENT)) return DV_E_DVASPECT;
  view_sink_ = sink;
  view_flags_ = flags;
  if (flags & ADVF_PRIMEFIRST) view_changed();
  return S_OK;
}

STDMETHODIMP TActiveFormControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  // The caller passes null for what it does not want.
  give_value(DVASPECT_CONTENT, aspects);
  give_value(view_flags_, flags);
  give(view_sink_.Get(), sink);
  return S_OK;
}

void TActiveFormControl::view_changed() {
  const ComPtr<IAdviseSink> sink = view_sink_;
  if (view_flags_ & ADVF_ONLYONCE) view_sink_.Reset();
  if (sink) sink->OnViewChange(DVASPECT_CONTENT, -1);
}

}  // namespace control
