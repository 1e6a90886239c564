// The control as a browser drives it: a page's site of its own that lends a window and a frame, and notes
// down what the control tells it, and the answers that such a host reads back.

#include <olectl.h>

#include "tests/control/com/fixture.h"

namespace control {
namespace {

// The site and frame of one <object> element. It hands out no document window, as many hosts do not.
class PageSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
 public:
  explicit PageSite(HWND window) : window_(window) {}

  // What the control has told the site since the last call.
  std::string told() { return std::exchange(told_, {}); }
  // What the frame was given to route the keyboard through.
  ComPtr<IOleInPlaceActiveObject> active_object;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) {
      *out = static_cast<IOleInPlaceSite*>(this);
    } else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame) {
      *out = static_cast<IOleInPlaceFrame*>(this);
    } else {
      *out = nullptr;
    }
    return *out ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override { return *moniker = nullptr, E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer** container) override {
    return *container = nullptr, E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return note("show"); }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, of the site and of the frame
  STDMETHODIMP GetWindow(HWND* window) override { return *window = window_, S_OK; }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return note("in-place"); }
  STDMETHODIMP OnUIActivate() override { return note("ui"); }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position,
                                RECT* clip, OLEINPLACEFRAMEINFO* info) override {
    *frame = this;
    *document = nullptr;
    *position = *clip = kPosition;
    info->fMDIApp = FALSE;
    info->hwndFrame = window_;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return S_OK; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return note("ui-off"); }
  STDMETHODIMP OnInPlaceDeactivate() override { return note("in-place-off"); }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(const RECT*) override { return S_OK; }

  // IOleInPlaceUIWindow and IOleInPlaceFrame
  STDMETHODIMP GetBorder(RECT*) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(const BORDERWIDTHS*) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(const BORDERWIDTHS*) override { return S_OK; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
    active_object = object;
    return note(object ? "active-object" : "no-active-object");
  }
  STDMETHODIMP InsertMenus(HMENU, OLEMENUGROUPWIDTHS*) override { return S_OK; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(MSG*, WORD) override { return S_FALSE; }

  static constexpr RECT kPosition{10, 10, 110, 60};

 private:
  HRESULT note(const char* call) {
    told_ += std::string(told_.empty() ? "" : " ") + call;
    return S_OK;
  }

  HWND window_;
  std::string told_;
};

// A page's handler of the control's events. Like a browser's, it answers for the interface that it was
// connected as, and takes each event by its dispid.
class PageHandler : public OnStack<IDispatch> {
 public:
  IID events = IID_NULL;
  // The dispids heard, but for OnPaint, which comes when it likes.
  std::vector<DISPID> heard;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == events) return *out = static_cast<IDispatch*>(this), S_OK;
    return OnStack::QueryInterface(iid, out);
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id != 0xD0) heard.push_back(id);
    return S_OK;
  }
};

class Host : public OcxTest {
 protected:
  ~Host() override {
    leave();
    DestroyWindow(window);
  }

  // Makes a control and gives it its site, as a browser does for an <object> without <param> elements.
  void embed() {
    control = as<IOleObject>(create());
    EXPECT_EQ(as<IPersistPropertyBag>(control)->InitNew(), S_OK);
    ASSERT_EQ(control->SetClientSite(&site), S_OK);
  }

  // What a browser does when the page goes.
  void leave() {
    if (!control) return;
    EXPECT_EQ(control->Close(OLECLOSE_NOSAVE), S_OK);
    EXPECT_EQ(control->SetClientSite(nullptr), S_OK);
    control.Reset();
    site.active_object.Reset();
  }

  HRESULT verb(LONG verb) {
    RECT position = PageSite::kPosition;
    return control->DoVerb(verb, nullptr, &site, 0, window, &position);
  }

  // The control's window: "none", or where it lies in the page and whether it has the keyboard.
  std::string shown() const {
    HWND own = nullptr;
    if (FAILED(as<IOleWindow>(control)->GetWindow(&own)) || !own) return "none";
    RECT bounds{};
    GetWindowRect(own, &bounds);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&bounds), 2);
    const bool placed =
        GetParent(own) == window && IsWindowVisible(own) && EqualRect(&bounds, &PageSite::kPosition);
    return std::string(placed ? "placed" : "misplaced") + (GetFocus() == own ? " focused" : "");
  }

  HWND window = CreateWindowW(L"STATIC", L"page", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, nullptr, nullptr,
                              nullptr, nullptr);
  PageSite site{window};
  ComPtr<IOleObject> control;
};

TEST_F(Host, EachVerbActivatesTheControlAsFarAsItAsks) {
  constexpr LONG kNone = 1000;
  constexpr LONG kUnknownVerb = 7;
  const std::string kInPlace = "in-place show", kUi = "ui active-object";
  const struct {
    LONG before, verb;
    HRESULT result;
    std::string told, shown;
  } cases[] = {
      {kNone, OLEIVERB_PRIMARY, S_OK, kInPlace + " " + kUi, "placed focused"},
      {kNone, OLEIVERB_SHOW, S_OK, kInPlace, "placed"},
      {kNone, OLEIVERB_INPLACEACTIVATE, S_OK, kInPlace, "placed"},
      {kNone, OLEIVERB_UIACTIVATE, S_OK, kInPlace + " " + kUi, "placed focused"},
      // A positive verb that it does not know counts as the primary one; a negative one is not done.
      {kNone, kUnknownVerb, OLEOBJ_S_INVALIDVERB, kInPlace + " " + kUi, "placed focused"},
      {kNone, OLEIVERB_OPEN, E_NOTIMPL, "", "none"},
      {kNone, OLEIVERB_PROPERTIES, E_NOTIMPL, "", "none"},
      // A click on a control that is active in place.
      {OLEIVERB_INPLACEACTIVATE, OLEIVERB_UIACTIVATE, S_OK, kUi, "placed focused"},
      {OLEIVERB_UIACTIVATE, OLEIVERB_PRIMARY, S_OK, "", "placed focused"},
      {OLEIVERB_SHOW, OLEIVERB_SHOW, S_OK, "", "placed"},
      {OLEIVERB_UIACTIVATE, OLEIVERB_HIDE, S_OK, "no-active-object ui-off in-place-off", "none"},
      {OLEIVERB_INPLACEACTIVATE, OLEIVERB_HIDE, S_OK, "in-place-off", "none"},
  };
  for (const auto& row : cases) {
    embed();
    if (row.before != kNone) {
      ASSERT_EQ(verb(row.before), S_OK);
    }
    site.told();
    EXPECT_EQ(verb(row.verb), row.result) << row.before << " then " << row.verb;
    EXPECT_EQ(site.told(), row.told) << row.before << " then " << row.verb;
    EXPECT_EQ(shown(), row.shown) << row.before << " then " << row.verb;
    leave();
    SetFocus(nullptr);
  }
}

TEST_F(Host, TheActiveObjectLeavesKeysToThePageAndItsSinksHearOfDrawingAndClosing) {
  embed();
  ASSERT_EQ(verb(OLEIVERB_UIACTIVATE), S_OK);
  ASSERT_TRUE(site.active_object);
  site.told();
  EXPECT_EQ(as<IUnknown>(site.active_object).Get(), as<IUnknown>(control).Get()) << "the same object";
  for (const WPARAM key : {WPARAM{VK_TAB}, WPARAM{VK_RETURN}, WPARAM{'A'}}) {
    MSG message{nullptr, WM_KEYDOWN, key, 0, 0, {}};
    EXPECT_EQ(site.active_object->TranslateAccelerator(&message), S_FALSE) << key;
  }

  // A sink of the view and one of the object, as a container keeps them to redraw and to let go.
  struct Told : OnStack<IAdviseSink> {
    std::string heard;
    STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override {}
    STDMETHODIMP_(void) OnViewChange(DWORD aspect, LONG) override {
      heard += "view " + std::to_string(aspect) + " ";
    }
    STDMETHODIMP_(void) OnRename(IMoniker*) override {}
    STDMETHODIMP_(void) OnSave() override {}
    STDMETHODIMP_(void) OnClose() override { heard += "close "; }
  } told;
  DWORD cookie = 0;
  ASSERT_EQ(control->Advise(&told, &cookie), S_OK);
  ASSERT_EQ(as<IViewObject2>(control)->SetAdvise(DVASPECT_CONTENT, 0, &told), S_OK);
  as<IYarnwickNewAFX>(control)->put_Color(RGB(1, 2, 3));
  EXPECT_EQ(told.heard, "view 1 ") << "a property that shows asks for a new drawing";
  leave();
  EXPECT_EQ(told.heard, "view 1 close ");
  EXPECT_EQ(site.told(), "no-active-object ui-off in-place-off");
}

TEST_F(Host, TheSourceThatTheClassNamesIsTheOneThatConnects) {
  embed();
  GUID source{};
  ASSERT_EQ(as<IProvideClassInfo2>(control)->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_EQ(as<IProvideClassInfo2>(control)->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID + 1, &source),
            E_INVALIDARG);

  // A host without IProvideClassInfo2 finds the source as the coclass's default one.
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(as<IProvideClassInfo>(control)->GetClassInfo(coclass.GetAddressOf()), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
  EXPECT_EQ(attributes->guid, __uuidof(YarnwickNewAFX));
  GUID named_source = IID_NULL;
  for (UINT index = 0; index < attributes->cImplTypes; ++index) {
    INT flags = 0;
    HREFTYPE reference = 0;
    ComPtr<ITypeInfo> implemented;
    TYPEATTR* implemented_attributes = nullptr;
    coclass->GetImplTypeFlags(index, &flags);
    coclass->GetRefTypeOfImplType(index, &reference);
    coclass->GetRefTypeInfo(reference, implemented.GetAddressOf());
    implemented->GetTypeAttr(&implemented_attributes);
    if (flags == (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) named_source = implemented_attributes->guid;
    implemented->ReleaseTypeAttr(implemented_attributes);
  }
  coclass->ReleaseTypeAttr(attributes);
  EXPECT_EQ(source, named_source);
  ComPtr<ITypeLib> library;
  UINT position = 0;
  ASSERT_EQ(coclass->GetContainingTypeLib(library.GetAddressOf(), &position), S_OK);
  TLIBATTR* library_attributes = nullptr;
  ASSERT_EQ(library->GetLibAttr(&library_attributes), S_OK);
  GUID registered_library{};
  CLSIDFromString(L"{67A96FBD-0DE5-4616-9901-0DB7BCA32A78}", &registered_library);
  EXPECT_EQ(library_attributes->guid, registered_library) << "the library that the class is registered with";
  library->ReleaseTLibAttr(library_attributes);

  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(as<IConnectionPointContainer>(control)->FindConnectionPoint(source, point.GetAddressOf()), S_OK);
  PageHandler handler;
  handler.events = source;
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&handler, &cookie), S_OK);
  ASSERT_EQ(verb(OLEIVERB_INPLACEACTIVATE), S_OK);
  HWND own = nullptr;
  as<IOleWindow>(control)->GetWindow(&own);
  SendMessageW(own, WM_LBUTTONDBLCLK, 0, 0);
  EXPECT_THAT(handler.heard, testing::ElementsAre(0xCB, 0xCC)) << "OnCreate with the window, then OnDblClick";

  // The one point is the one that the container lists.
  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(as<IConnectionPointContainer>(control)->EnumConnectionPoints(points.GetAddressOf()), S_OK);
  IConnectionPoint* listed[2] = {};
  ULONG fetched = 0;
  EXPECT_EQ(points->Next(2, listed, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(listed[0], point.Get());
  IID listed_events{};
  EXPECT_EQ(listed[0]->GetConnectionInterface(&listed_events), S_OK);
  EXPECT_EQ(listed_events, source);
  listed[0]->Release();
  EXPECT_EQ(points->Next(1, listed, nullptr), S_FALSE) << "at the end";

  // A cookie that the point did not give leaves the handler connected.
  for (const DWORD wrong : {DWORD{0}, cookie + 1, ~cookie}) {
    EXPECT_EQ(point->Unadvise(wrong), CONNECT_E_NOCONNECTION) << wrong;
  }
  handler.heard.clear();
  SendMessageW(own, WM_LBUTTONDBLCLK, 0, 0);
  EXPECT_THAT(handler.heard, testing::ElementsAre(0xCC));
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION) << "once only";
  SendMessageW(own, WM_LBUTTONDBLCLK, 0, 0);
  EXPECT_THAT(handler.heard, testing::ElementsAre(0xCC)) << "nothing after the handler has left";
  EXPECT_EQ(point->Advise(&handler, &cookie), S_OK) << "a page may connect again";
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

TEST_F(Host, AHostReadsTheStatusAsRegisteredAndTheSizeItAskedFor) {
  embed();
  const CLSID clsid = __uuidof(YarnwickNewAFX);
  DWORD status = 0, registered_status = 0;
  ASSERT_EQ(control->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
  ASSERT_EQ(OleRegGetMiscStatus(clsid, DVASPECT_CONTENT, &registered_status), S_OK);
  EXPECT_EQ(status, 0x12000u) << "a simple frame that acts like a label";
  EXPECT_EQ(status, registered_status);

  // It registers no verbs beside the standard ones, and says so with the host's pointer emptied; so does each
  // question of a linked document or a palette that it does not answer.
  IEnumOLEVERB* verbs = reinterpret_cast<IEnumOLEVERB*>(1);
  EXPECT_EQ(control->EnumVerbs(&verbs), OLEOBJ_E_NOVERBS);
  EXPECT_EQ(verbs, nullptr);
  IMoniker* moniker = reinterpret_cast<IMoniker*>(1);
  EXPECT_EQ(control->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_OBJFULL, &moniker), E_NOTIMPL);
  EXPECT_EQ(moniker, nullptr);
  IDataObject* data = reinterpret_cast<IDataObject*>(1);
  EXPECT_EQ(control->GetClipboardData(0, &data), E_NOTIMPL);
  EXPECT_EQ(data, nullptr);
  LOGPALETTE* colors = reinterpret_cast<LOGPALETTE*>(1);
  EXPECT_EQ(as<IViewObject2>(control)->GetColorSet(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, &colors),
            E_NOTIMPL);
  EXPECT_EQ(colors, nullptr);

  CLSID own{};
  EXPECT_EQ(control->GetUserClassID(&own), S_OK);
  EXPECT_EQ(own, clsid);
  EXPECT_EQ(as<IPersist>(control)->GetClassID(&own), S_OK);
  EXPECT_EQ(own, clsid) << "what a saved page names the control by";
  LPOLESTR type = nullptr;
  ASSERT_EQ(control->GetUserType(USERCLASSTYPE_FULL, &type), S_OK);
  EXPECT_STREQ(type, L"YarnwickNewX Control");
  CoTaskMemFree(type);

  // A host asks for the size of its width and height attributes and then reads what the control took.
  SIZEL extent{5000, 2000}, read{};
  EXPECT_EQ(control->SetExtent(DVASPECT_CONTENT, &extent), S_OK);
  EXPECT_EQ(control->GetExtent(DVASPECT_CONTENT, &read), S_OK);
  EXPECT_THAT(read, testing::FieldsAre(5000, 2000));
  read = {};
  EXPECT_EQ(as<IViewObject2>(control)->GetExtent(DVASPECT_CONTENT, -1, nullptr, &read), S_OK);
  EXPECT_THAT(read, testing::FieldsAre(5000, 2000));
  SIZEL icon{32, 32};
  EXPECT_EQ(control->SetExtent(DVASPECT_ICON, &icon), DV_E_DVASPECT);
  EXPECT_EQ(control->GetExtent(DVASPECT_ICON, &read), DV_E_DVASPECT);
  EXPECT_EQ(control->GetExtent(DVASPECT_CONTENT, &read), S_OK);
  EXPECT_THAT(read, testing::FieldsAre(5000, 2000)) << "an icon's size is not the control's";
}

}  // namespace
}  // namespace control
