// The control embedded in the system's own container, atl.dll.

#include <olectl.h>

#include <map>

#include "platform/shared_library.h"
#include "platform/win32/wide.h"
#include "tests/control/com/fixture.h"

namespace control {
namespace {

using testing::ElementsAre;

class EventSink : public OnStack<IYarnwickNewAFXEvents> {
 public:
  // The dispids since the last call, without OnPaint, which comes when it likes.
  std::string heard() { return std::exchange(heard_, {}); }

  int paints = 0;
  std::function<void()> on_event = [] {};

  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* arguments, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    constexpr const char* kNames[] = {"Activate", "Click",      "Create",  "DblClick",
                                      "Destroy",  "Deactivate", "KeyPress"};
    if (id == 0xD0) return ++paints, S_OK;
    heard_ += std::string(kNames[id - 0xC9]) + " ";
    if (arguments->cArgs == 1 && arguments->rgvarg->vt == (VT_BYREF | VT_I2)) {
      heard_ += std::to_string(*arguments->rgvarg->piVal) + " ";
    }
    on_event();
    return S_OK;
  }

 private:
  std::string heard_;
};

// Holds texts only, like the <param> elements of a page.
class Params : public OnStack<IPropertyBag> {
 public:
  std::map<std::wstring, std::wstring> values;

  STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    if (!values.contains(name)) return E_INVALIDARG;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(values[name].c_str());
    return S_OK;
  }
  STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override {
    VARIANT text{};
    if (value->vt == VT_DISPATCH || FAILED(VariantChangeType(&text, value, 0, VT_BSTR))) return E_FAIL;
    values[name] = text.bstrVal;
    return VariantClear(&text);
  }
};

// Where a host has the values that a control refused.
class ErrorLog : public OnStack<IErrorLog> {
 public:
  std::string logged;

  STDMETHODIMP AddError(LPCOLESTR name, EXCEPINFO* error) override {
    logged += platform::narrow(name) + (FAILED(error->scode) ? " " : "(no failure) ");
    return S_OK;
  }
};

class Container : public OcxTest {
 protected:
  Container() { embed(); }
  ~Container() override { close(); }

  void embed() {
    reinterpret_cast<BOOL(WINAPI*)()>(atl_.find("AtlAxWinInit"))();
    frame = CreateWindowW(L"AtlAxWin", L"YarnwickNewProj1.YarnwickNewAFX", WS_POPUP | WS_VISIBLE, 0, 0, 400,
                          200, nullptr, nullptr, nullptr, nullptr);
    ComPtr<IUnknown> object;
    reinterpret_cast<HRESULT(WINAPI*)(HWND, IUnknown**)>(atl_.find("AtlAxGetControl"))(frame,
                                                                                       object.GetAddressOf());
    if (!object) throw std::runtime_error("the container has no control");
    control = as<IYarnwickNewAFX>(object);
    EXPECT_EQ(as<IOleWindow>(control)->GetWindow(&window), S_OK);
  }

  void close() {
    DestroyWindow(std::exchange(frame, nullptr));
    control.Reset();
  }

  ComPtr<IConnectionPoint> events() const {
    ComPtr<IConnectionPoint> point;
    as<IConnectionPointContainer>(control)->FindConnectionPoint(__uuidof(IYarnwickNewAFXEvents),
                                                                point.GetAddressOf());
    return point;
  }

  // The colours at the corner and in the middle of a drawing of the control.
  std::vector<COLORREF> drawn() const {
    const platform::Handle<HDC__, DeleteDC> device(CreateCompatibleDC(nullptr));
    const platform::Handle<HBITMAP__, DeleteObject> bitmap(CreateBitmap(20, 20, 1, 32, nullptr));
    const HGDIOBJ previous = SelectObject(device.get(), bitmap.get());
    const RECT bounds{0, 0, 20, 20};
    EXPECT_EQ(OleDraw(control.Get(), DVASPECT_CONTENT, device.get(), &bounds), S_OK);
    std::vector<COLORREF> colours{GetPixel(device.get(), 0, 0), GetPixel(device.get(), 10, 10)};
    SelectObject(device.get(), previous);
    return colours;
  }

  EventSink sink;
  DWORD cookie = 0;
  HWND frame = nullptr, window = nullptr;
  ComPtr<IYarnwickNewAFX> control;

 private:
  platform::SharedLibrary atl_{"atl"};
};

TEST_F(Container, TheControlHasAWindowThatFollowsItsProperties) {
  ASSERT_EQ(GetParent(window), frame);
  EXPECT_TRUE(IsWindowVisible(window));
  MoveWindow(frame, 0, 0, 300, 100, FALSE);
  RECT bounds;
  GetClientRect(window, &bounds);
  EXPECT_THAT(bounds, testing::FieldsAre(0, 0, 300, 100));

  Text caption;
  control->get_Caption(caption.out());
  EXPECT_EQ(caption.str(), "YarnwickNewAFX");
  SIZEL designed{};
  ASSERT_EQ(as<IOleObject>(create())->GetExtent(DVASPECT_CONTENT, &designed), S_OK);
  EXPECT_THAT(designed, testing::FieldsAre(10451, 3784)) << "395 by 143 pixels at 96 per inch";
  EXPECT_THAT(drawn(), ElementsAre(GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_BTNFACE)));
  control->put_Color(RGB(1, 2, 3));
  control->put_AxBorderStyle(afbNone);
  EXPECT_THAT(drawn(), ElementsAre(RGB(1, 2, 3), RGB(1, 2, 3)));

  control->put_Enabled(VARIANT_FALSE);
  control->put_Visible(VARIANT_FALSE);
  EXPECT_FALSE(IsWindowEnabled(window) || IsWindowVisible(window));
  VARIANT_BOOL visible = VARIANT_FALSE;
  control->put_Visible(1);
  control->get_Visible(&visible);
  EXPECT_EQ(visible, VARIANT_TRUE);

  VARIANT none{};
  control->getCertFile(&none);
  VariantClear(&none);
  EXPECT_EQ(user.shown(), kProgram + "请先设置个人证书！");
  EXPECT_EQ(user.owner, frame);
}

TEST_F(Container, AFontIsCopiedNotShared) {
  ComPtr<IFontDisp> own, other;
  control->get_Font(own.GetAddressOf());
  create()->get_Font(other.GetAddressOf());
  CY size{};
  as<IFont>(own)->get_Size(&size);
  EXPECT_EQ(size.int64, 82500) << "11 pixels are 8.25 points";

  as<IFont>(other)->put_Size({.int64 = 120000});
  ASSERT_EQ(control->putref_Font(other.Get()), S_OK);
  as<IFont>(other)->put_Size({.int64 = 990000});
  as<IFont>(own)->get_Size(&size);
  EXPECT_EQ(size.int64, 120000);
}

TEST_F(Container, AllEightEventsReachTheOneSink) {
  Params no_sink;
  EXPECT_EQ(events()->Advise(&no_sink, &cookie), CONNECT_E_CANNOTCONNECT);
  ASSERT_EQ(events()->Advise(&sink, &cookie), S_OK);
  DWORD second = 0;
  EXPECT_EQ(events()->Advise(&sink, &second), CONNECT_E_ADVISELIMIT);

  for (const UINT message :
       std::initializer_list<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_PAINT}) {
    SendMessageW(window, message, 0, 0);
  }
  VARIANT_BOOL active = VARIANT_FALSE;
  control->get_Active(&active);
  EXPECT_EQ(active, VARIANT_TRUE);
  SendMessageW(window, WM_CHAR, L'错', 0);
  SetFocus(nullptr);
  EXPECT_EQ(sink.heard(), "Activate Click DblClick KeyPress 180 KeyPress 237 Deactivate ");
  EXPECT_GT(sink.paints, 0);

  as<IOleControl>(control)->FreezeEvents(TRUE);
  SendMessageW(window, WM_LBUTTONDBLCLK, 0, 0);
  as<IOleControl>(control)->FreezeEvents(FALSE);
  EXPECT_EQ(as<IOleObject>(control)->DoVerb(OLEIVERB_HIDE, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(as<IOleObject>(control)->DoVerb(OLEIVERB_SHOW, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(events()->Unadvise(cookie), S_OK);
  close();
  EXPECT_EQ(sink.heard(), "Destroy Create ");
}

TEST_F(Container, ASinkMayCloseTheContainerAndTheLibraryLoadsAgain) {
  ASSERT_EQ(events()->Advise(&sink, &cookie), S_OK);
  sink.on_event = [this] { close(); };
  SendMessageW(window, WM_LBUTTONDBLCLK, 0, 0);
  EXPECT_EQ(sink.heard(), "DblClick Destroy ");

  CoFreeUnusedLibrariesEx(0, 0);
  ASSERT_EQ(GetModuleHandleW(kOcx), nullptr);
  embed();
  EXPECT_TRUE(IsWindow(window));
}

TEST_F(Container, PropertiesLoadFromAPagesParamsAndAreSavedWithoutTheSession) {
  Params page, saved;
  page.values = {{L"AutoSize", L"True"},
                 {L"AxBorderStyle", L"2"},
                 {L"Caption", L"申报"},
                 {L"Color", L"255"},
                 {L"Font", L"Arial"},
                 {L"PixelsPerInch", L"many"},
                 {L"URL", L"http://elsewhere/"},
                 {L"sessionId", L"secret"}};
  ErrorLog log;
  ASSERT_EQ(as<IPersistPropertyBag>(control)->Load(&page, &log), S_OK);
  EXPECT_EQ(log.logged, "Font PixelsPerInch ") << "a font is no text, and \"many\" no number";
  Text session;
  control->get_sessionId(session.out());
  EXPECT_EQ(session.str(), "secret");

  ASSERT_EQ(as<IPersistPropertyBag>(control)->Save(&saved, TRUE, TRUE), S_OK);
  using testing::Pair;
  EXPECT_THAT(saved.values,
              testing::IsSupersetOf({Pair(L"AutoSize", L"-1"), Pair(L"AxBorderStyle", L"2"),
                                     Pair(L"Caption", L"申报"), Pair(L"Color", L"255"),
                                     Pair(L"PixelsPerInch", L"96"), Pair(L"URL", L"http://elsewhere/")}));
  EXPECT_FALSE(saved.values.contains(L"sessionId"));
}

}  // namespace
}  // namespace control
