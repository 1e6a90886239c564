// The control's class. It turns the page's calls into those of the portable code in control/, and holds what
// that code needs kept between calls.
#pragma once

#include "control/com/active_form.h"
#include "control/packaging.h"

namespace control {

class TYarnwickNewAFX final : public TActiveForm, public IYarnwickNewAFX {
 public:
  explicit TYarnwickNewAFX(FormSite& site);

  // IUnknown, which is the owning control's
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    return site().unknown().QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return site().unknown().AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return site().unknown().Release(); }

  // IDispatch, by way of the type library
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return give_value(1, count); }
  STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** type) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* arguments, VARIANT* result,
                      EXCEPINFO* error, UINT* bad_argument) override;

  // IYarnwickNewAFX. Its two long runs of like members are rows.
  // clang-format off
#define READ_ONLY_PROPERTY(Type, name) \
  STDMETHODIMP get_##name(std::add_pointer_t<Type> value) override { return get(properties().name, value); }
#define PROPERTY(Type, name) \
  READ_ONLY_PROPERTY(Type, name) \
  STDMETHODIMP put_##name(Type value) override { return put(&FormProperties::name, value); }
#define DECLARATION(name, worker, type) \
  STDMETHODIMP name(BSTR Qydm, BSTR dir, BSTR sbrq, BSTR* IRetVal) override { \
    return declare(worker, type, Qydm, dir, sbrq, IRetVal); \
  }

  PROPERTY(VARIANT_BOOL, Visible)
  PROPERTY(VARIANT_BOOL, AutoScroll)
  PROPERTY(VARIANT_BOOL, AutoSize)
  PROPERTY(TxActiveFormBorderStyle, AxBorderStyle)
  PROPERTY(BSTR, Caption)
  PROPERTY(OLE_COLOR, Color)
  PROPERTY(VARIANT_BOOL, KeyPreview)
  PROPERTY(LONG, PixelsPerInch)
  PROPERTY(TxPrintScale, PrintScale)
  PROPERTY(VARIANT_BOOL, Scaled)
  PROPERTY(VARIANT_BOOL, DropTarget)
  PROPERTY(BSTR, HelpFile)
  PROPERTY(VARIANT_BOOL, ScreenSnap)
  PROPERTY(LONG, SnapBuffer)
  PROPERTY(VARIANT_BOOL, DoubleBuffered)
  READ_ONLY_PROPERTY(VARIANT_BOOL, AlignDisabled)
  READ_ONLY_PROPERTY(LONG, VisibleDockClientCount)
  PROPERTY(VARIANT_BOOL, Enabled)

  DECLARATION(SCJLBSB, SendRecordDeclaration, "SCJLB")
  DECLARATION(SCJLHSB, SendRecordDeclaration, "SCJLH")
  DECLARATION(WMYXX, SendTypedDeclaration, "WMYXX")
  DECLARATION(WMXX, SendTypedDeclaration, "WMXX")
  DECLARATION(WMWRD, SendTypedDeclaration, "WMWRD")
  DECLARATION(SCYXX, SendTypedDeclaration, "SCYXX")
  DECLARATION(SCXX, SendTypedDeclaration, "SCXX")
  DECLARATION(SCWRD, SendTypedDeclaration, "SCWRD")
  DECLARATION(WMXXQQ, SendTypedDeclaration, "WMXXQQ")
  DECLARATION(SCXXQQ, SendTypedDeclaration, "SCXXQQ")
  DECLARATION(SCYFZC, SendTypedDeclaration, "SCYFZC")
  DECLARATION(SCYGHW, SendTypedDeclaration, "SCYGHW")
  DECLARATION(SCGHW, SendTypedDeclaration, "SCGHW")
  DECLARATION(WMYGHW, SendTypedDeclaration, "WMYGHW")
  DECLARATION(WMGHW, SendTypedDeclaration, "WMGHW")
  DECLARATION(SCYSY, SendTypedDeclaration, "SCYSY")
  DECLARATION(SCSY, SendTypedDeclaration, "SCSY")
  DECLARATION(WMYSY, SendTypedDeclaration, "WMYSY")
  DECLARATION(WMSY, SendTypedDeclaration, "WMSY")

#undef DECLARATION
#undef PROPERTY
#undef READ_ONLY_PROPERTY
  // clang-format on

  STDMETHODIMP get_Active(VARIANT_BOOL* value) override { return get(Active(), value); }
  STDMETHODIMP get_Font(IFontDisp** value) override { return give(Font(), value); }
  STDMETHODIMP put_Font(IFontDisp* value) override;
  STDMETHODIMP putref_Font(IFontDisp* value) override { return put_Font(value); }

  STDMETHODIMP get_sessionId(BSTR* value) override;
  STDMETHODIMP put_sessionId(BSTR value) override;
  STDMETHODIMP get_URL(BSTR* value) override;
  STDMETHODIMP put_URL(BSTR value) override;

  STDMETHODIMP dovr(LONG SbType, LONG QyType, BSTR Qydm, BSTR dir, BSTR sbrq, BSTR* lRetVal) override;
  STDMETHODIMP senddovr(BSTR signdata, BSTR sbdata, BSTR crc, LONG* lRetVal) override;
  STDMETHODIMP sbfk(BSTR Content, LONG* lRetVal) override;
  STDMETHODIMP selectDir(VARIANT* dir) override;
  STDMETHODIMP SetRevenueCert(BSTR Content, LONG* lRetVal) override;
  STDMETHODIMP SetPrivateCert(BSTR CertType, BSTR Parameter, BSTR Password, LONG* lRetVal) override;
  STDMETHODIMP getCertFile(VARIANT* certFile) override;
  STDMETHODIMP GetOCXVersion(BSTR* lRetVal) override;

  // The page does its cryptography elsewhere, but still finds these.
  STDMETHODIMP decodeMsg(BSTR, signed char*) override { return S_OK; }
  STDMETHODIMP SignString(BSTR, BSTR* strRetVal) override {
    return returning_text(strRetVal, [] { return std::string(); });
  }
  STDMETHODIMP getCertId(VARIANT* certId) override { return give_value(VARIANT{}, certId); }

 private:
  using Worker = decltype(&SendTypedDeclaration);

  // TActiveForm
  void Initialize() override;
  IDispatch& dispatch() override { return *this; }
  void EventSinkChanged(IUnknown* sink) override;
  std::vector<CLSID> DefinePropertyPages() override { return {}; }
  bool is_stored(std::wstring_view property) override;

  static void ActiveFormCreate();
  void fire(DISPID event, VARIANT* argument = nullptr);
  void fire_key_press(char& key);

  Workspace workspace();
  HRESULT declare(Worker worker, const char* type, BSTR Qydm, BSTR dir, BSTR sbrq, BSTR* result);

  // The frame of a member. It keeps the control alive to the member's end, since the page can let go of it
  // whenever messages run: behind a box, or during an upload.
  template <typename Body>
  HRESULT member(Body body) {
    const ComPtr<IUnknown> alive = &site().unknown();
    return com_method(__uuidof(IYarnwickNewAFX), body);
  }

  // The frame of a method, which never leaves the page with an exception: what the body throws is told in a
  // box like the failures that it foresees, and the result stays the empty text or -1. No room for what the
  // method makes is told as `out_of_room`.
  template <typename Body>
  HRESULT method(const Message& out_of_room, Body body) {
    return member([&] {
      try {
        body();
      } catch (...) {
        tell_unforeseen_failure(out_of_room);
      }
    });
  }
  void tell_unforeseen_failure(const Message& out_of_room);

  // The frames of methods with a result: a GBK text, as itself or in a variant, or success as 0 and -1.
  HRESULT returning_text(BSTR* result, const std::function<std::string()>& body,
                         const Message& out_of_room = kOutOfMemory);
  HRESULT returning_text(VARIANT* result, const std::function<std::string()>& body);
  HRESULT returning_code(LONG* result, const std::function<bool()>& body);
  // A package's text is its zip's, and a package too large to hand over is one that cannot be zipped.
  HRESULT returning_package(BSTR* result, const std::function<std::string()>& body) {
    return returning_text(result, body, text::kZipFailed);
  }
  static constexpr Message kOutOfMemory = "Out of memory";

  // Between a form property and its automation type.
  HRESULT get(bool value, VARIANT_BOOL* out) { return give_value(value ? VARIANT_TRUE : VARIANT_FALSE, out); }
  HRESULT get(const std::wstring& value, BSTR* out);
  template <typename Value>
  HRESULT get(Value value, Value* out) {
    return give_value(value, out);
  }
  HRESULT put(std::wstring FormProperties::*property, BSTR value);
  template <typename Stored, typename Value>
  HRESULT put(Stored FormProperties::*property, Value value) {
    return member([&] { set(property, static_cast<Stored>(value)); });
  }

  std::string FCertType, FCertParameter, FCertPassword;  // Only held: nothing reads them.
  UploadState upload_state_;
  ComPtr<IYarnwickNewAFXEvents> FEvents;
};

}  // namespace control
