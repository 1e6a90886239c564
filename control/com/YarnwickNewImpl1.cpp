/*
 * Runs the page's methods in frames that turn exceptions into a box and a result, and passes the
 * form's events on to the page's sink. Text arguments become GBK inside the frame, so a failed
 * conversion ends like any other failure. The upload address, session id, folders and proxy are
 * the process's and are reached by copy, through shared and share. The upload state and the sink
 * are one control's; the declaration methods and senddovr get the same upload state, so they have
 * to be called on the same control.
 */
#include "control/com/YarnwickNewImpl1.h"

#include <mutex>
#include <new>
#include <stdexcept>

#include "control/certificates.h"
#include "control/feedback.h"
#include "control/upload.h"
#include "platform/boundary.h"

namespace control {
namespace {

// Pixels at 96 to the inch; the base class makes 8.25 points of the font height of 11.
constexpr FormDesign kDesign{
    .size = {395, 143}, .caption = L"YarnwickNewAFX", .font_name = L"MS Sans Serif", .font_height = 11};

// The dispids of IYarnwickNewAFXEvents.
enum Event : DISPID {
  // The rest count up from here, 0xC9 to 0xD0, so an entry put in between would shift the dispids
  // of all that follow it.
  kOnActivate = 0xC9,
  kOnClick,
  kOnCreate,
  kOnDblClick,
  kOnDestroy,
  kOnDeactivate,
  kOnKeyPress,
  kOnPaint
};

// Shared by all controls of the process. A browser runs its pages on several threads, hence the lock; no call
// holds it while messages run.
struct ModuleState {
  std::string UploadUrl = "http://" UPLOAD_HOST ":7001/qelt/uploadfile.jsp";
  std::string SessionId;
  Folders folders;
  ProxyState proxy;
};

std::mutex g_module_lock;
ModuleState g_module;

// The copy is made before the guard lets go, so the caller can use it at leisure while another
// thread replaces the original.
template <typename Value>
Value shared(Value ModuleState::*field) {
  const std::lock_guard guard(g_module_lock);
  return g_module.*field;
}

// The caller's conversions are done before this is entered: if one throws, the old value stands.
template <typename Value>
void share(Value ModuleState::*field, Value value) {
  const std::lock_guard guard(g_module_lock);
  g_module.*field = std::move(value);
}

// The buffer starts as "C", which is the answer if the call writes nothing. A Windows folder of
// D:\Windows gives 'D'.
char windows_drive() {
  wchar_t folder[MAX_PATH] = L"C";
  GetWindowsDirectoryW(folder, MAX_PATH);
  return static_cast<char>(folder[0]);
}

// A property has no box and no result of its own to fail with: a failure is its HRESULT.
HRESULT get_shared(std::string ModuleState::*field, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  // The text is allocated from a copy, after the lock is released.
  return com_method(__uuidof(IYarnwickNewAFX), [&] { *value = new_bstr(shared(field)); });
}

Order order_of(BSTR Qydm, BSTR dir, BSTR sbrq) { return {to_gbk(Qydm), to_gbk(dir), to_gbk(sbrq)}; }

}  // namespace

// ---- The form

TYarnwickNewAFX::TYarnwickNewAFX(FormSite& site) : TActiveForm(site, kDesign) { OnCreate = ActiveFormCreate; }

// Runs once for each control, from TActiveForm::Create, and so sets the folders and proxy of the
// whole process anew. The proxy settings are loaded into a copy, which keeps the lock free
// meanwhile.
void TYarnwickNewAFX::ActiveFormCreate() {
  share(&ModuleState::folders,
        Folders::under(windows_drive() + std::string(R"(:\Program Files\palvex\yarnwick\)")));
  ProxyState proxy = shared(&ModuleState::proxy);
  LoadProxySettings(&proxy);
  share(&ModuleState::proxy, std::move(proxy));
}

// Replaces the OnCreate that the constructor set. By now ActiveFormCreate has run, so the next
// OnCreate, when the window is made, goes to the page.
void TYarnwickNewAFX::Initialize() {
  OnActivate = [this] { fire(kOnActivate); };
  OnClick = [this] { fire(kOnClick); };
  OnCreate = [this] { fire(kOnCreate); };
  OnDblClick = [this] { fire(kOnDblClick); };
  OnDeactivate = [this] { fire(kOnDeactivate); };
  OnDestroy = [this] { fire(kOnDestroy); };
  OnKeyPress = [this](char& key) { fire_key_press(key); };
  OnPaint = [this] { fire(kOnPaint); };
}

// A null sink disconnects. One without the events interface is refused before FEvents changes, so
// the earlier sink stays.
void TYarnwickNewAFX::EventSinkChanged(IUnknown* sink) {
  ComPtr<IYarnwickNewAFXEvents> events = query<IYarnwickNewAFXEvents>(sink);
  if (sink && !events) throw ComError(E_NOINTERFACE);
  FEvents = std::move(events);
}

// The event is dropped without a sink or while the container has events frozen. What Invoke
// returns is ignored: a failing page script does not disturb the form.
void TYarnwickNewAFX::fire(DISPID event, VARIANT* argument) {
  const ComPtr<IYarnwickNewAFXEvents> sink = FEvents;  // It may disconnect while it is called.
  if (!sink || site().events_frozen()) return;
  DISPPARAMS arguments{argument, nullptr, argument ? 1u : 0u, 0};
  sink->Invoke(event, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &arguments, nullptr, nullptr, nullptr);
}

void TYarnwickNewAFX::fire_key_press(char& key) {
  // Through u8, since a plain char may be signed: the byte 0xB0 must reach the page as 176, not
  // -80.
  SHORT code = static_cast<u8>(key);
  VARIANT argument{};
  // By reference, so that the sink can change the code; its low byte goes back into `key`.
  argument.vt = VT_BYREF | VT_I2;
  argument.piVal = &code;
  fire(kOnKeyPress, &argument);
  key = static_cast<char>(code);
}

// A saved page must not carry the user's login with it.
bool TYarnwickNewAFX::is_stored(std::wstring_view property) { return property != L"sessionId"; }

// ---- IDispatch

STDMETHODIMP TYarnwickNewAFX::GetTypeInfo(UINT index, LCID, ITypeInfo** type) {
  return index == 0 ? give(&site().interface_type(), type) : DISP_E_BADINDEX;
}

STDMETHODIMP TYarnwickNewAFX::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return DispGetIDsOfNames(&site().interface_type(), names, count, ids);
}

STDMETHODIMP TYarnwickNewAFX::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* arguments,
                                     VARIANT* result, EXCEPINFO* error, UINT* bad_argument) {
  // DispInvoke calls the member through the vtable, hence the cast to the interface that the type
  // information describes.
  return member([&] {
    return DispInvoke(static_cast<IYarnwickNewAFX*>(this), &site().interface_type(), id, flags, arguments,
                      result, error, bad_argument);
  });
}

// ---- The frames

void TYarnwickNewAFX::tell_unforeseen_failure(const Message& out_of_room) {
  std::string text;
  // Works only inside a catch block, as `method` calls it: the bare throw raises the current
  // exception again to sort it by type. bad_alloc and length_error are themselves std::exceptions
  // and must come first.
  try {
    throw;
  } catch (const std::bad_alloc&) {
    text = out_of_room();
  } catch (const std::length_error&) {
    text = out_of_room();
  } catch (const std::exception& error) {
    text = error.what();
  } catch (...) {
    text = "Unknown error";
  }
  report_failure(dialogs(), text);
}

// A null BSTR counts as the empty text, so the result is valid even if the body throws. The
// failure has then been told in a box, and the page still gets a success status.
HRESULT TYarnwickNewAFX::returning_text(BSTR* result, const std::function<std::string()>& body,
                                        const Message& out_of_room) {
  if (!result) return E_POINTER;
  *result = nullptr;
  return method(out_of_room, [&] { *result = new_bstr(body()); });
}

HRESULT TYarnwickNewAFX::returning_text(VARIANT* result, const std::function<std::string()>& body) {
  if (!result) return E_POINTER;
  // Only initialized, not cleared: what the variant held before is taken for garbage. The type is
  // set last, so a failed status leaves it VT_EMPTY.
  VariantInit(result);
  const HRESULT status = returning_text(&result->bstrVal, body);
  if (SUCCEEDED(status)) result->vt = VT_BSTR;
  return status;
}

// The -1 is stored beforehand, so it stands both when the body returns false and when it throws.
HRESULT TYarnwickNewAFX::returning_code(LONG* result, const std::function<bool()>& body) {
  if (!result) return E_POINTER;
  *result = -1;
  return method(kOutOfMemory, [&] { *result = body() ? 0 : -1; });
}

// Made for each call, with the folders as they are at that moment.
Workspace TYarnwickNewAFX::workspace() { return {shared(&ModuleState::folders), dialogs()}; }

// ---- Properties

HRESULT TYarnwickNewAFX::get(const std::wstring& value, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return member([&] { *out = new_bstr(value); });
}

HRESULT TYarnwickNewAFX::put(std::wstring FormProperties::*property, BSTR value) {
  return member([&] { set(property, std::wstring(view(value))); });
}

STDMETHODIMP TYarnwickNewAFX::put_Font(IFontDisp* value) {
  return member([&] { assign_font(value); });
}

STDMETHODIMP TYarnwickNewAFX::get_sessionId(BSTR* value) {
  return get_shared(&ModuleState::SessionId, value);
}

// The session is the process's: a login set through one control is seen by all the others.
STDMETHODIMP TYarnwickNewAFX::put_sessionId(BSTR value) {
  return member([&] { share(&ModuleState::SessionId, to_gbk(value)); });
}

STDMETHODIMP TYarnwickNewAFX::get_URL(BSTR* value) { return get_shared(&ModuleState::UploadUrl, value); }

STDMETHODIMP TYarnwickNewAFX::put_URL(BSTR value) {
  return member([&] { share(&ModuleState::UploadUrl, to_gbk(value)); });
}

// ---- Methods

STDMETHODIMP TYarnwickNewAFX::dovr(LONG SbType, LONG QyType, BSTR Qydm, BSTR dir, BSTR sbrq, BSTR* lRetVal) {
  // The upload state goes in by pointer, to be used again by senddovr.
  return returning_package(lRetVal, [&] {
    return SendDeclaration(workspace(), SbType, QyType, order_of(Qydm, dir, sbrq), &upload_state_);
  });
}

HRESULT TYarnwickNewAFX::declare(Worker worker, const char* type, BSTR Qydm, BSTR dir, BSTR sbrq,
                                 BSTR* result) {
  return returning_package(
      result, [&] { return worker(workspace(), type, order_of(Qydm, dir, sbrq), &upload_state_); });
}

// The address and proxy are copied out first, so a put_URL during the upload counts only from the
// next one.
STDMETHODIMP TYarnwickNewAFX::senddovr(BSTR signdata, BSTR sbdata, BSTR crc, LONG* lRetVal) {
  return returning_code(lRetVal, [&] {
    return send_package(workspace(),
                        {upload_state_, shared(&ModuleState::UploadUrl), shared(&ModuleState::proxy),
                         to_gbk(signdata), to_gbk(sbdata), to_gbk(crc)});
  });
}

STDMETHODIMP TYarnwickNewAFX::sbfk(BSTR Content, LONG* lRetVal) {
  return returning_code(lRetVal, [&] { return receive_feedback(workspace(), to_gbk(Content)); });
}

// A dialog without a choice gives the empty text, just as a failure does.
STDMETHODIMP TYarnwickNewAFX::selectDir(VARIANT* dir) {
  return returning_text(
      dir, [&] { return dialogs().choose_folder(text::kChooseDeclarationFolder(), "").value_or(""); });
}

STDMETHODIMP TYarnwickNewAFX::SetRevenueCert(BSTR Content, LONG* lRetVal) {
  return returning_code(lRetVal, [&] { return store_revenue_certificate(workspace(), to_gbk(Content)); });
}

STDMETHODIMP TYarnwickNewAFX::SetPrivateCert(BSTR CertType, BSTR Parameter, BSTR Password, LONG* lRetVal) {
  return returning_code(lRetVal, [&] {
    FCertType = to_gbk(CertType);
    FCertParameter = to_gbk(Parameter);
    FCertPassword = to_gbk(Password);
    return true;
  });
}

STDMETHODIMP TYarnwickNewAFX::getCertFile(VARIANT* certFile) {
  return returning_text(certFile, [&] { return load_personal_certificate(workspace()); });
}

// If reading the version resource throws, the page gets the fixed number and no box appears.
STDMETHODIMP TYarnwickNewAFX::GetOCXVersion(BSTR* lRetVal) {
  return returning_text(lRetVal, [] {
    return platform::at_boundary("1.0.12.0", [] { return GetVersionString(R"(\FileVersion)"); });
  });
}

}  // namespace control
