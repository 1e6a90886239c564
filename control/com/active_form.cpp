/*
 * Gives an ActiveX control its window, font, stock properties and drawing, and turns window
 * messages into the On... handlers. Create comes first and runs without a window; create_window
 * follows and fires OnCreate again, by then with the handler that Initialize may have put there. A
 * message goes from window_procedure through the container's filter to handle. The window's user
 * data points to the form only between creation and WM_DESTROY, and window_ is null outside that
 * time.
 */
#include "control/com/active_form.h"

#include <utility>

#include "platform/boundary.h"
#include "platform/win32/this_module.h"
#include "platform/win32/wide.h"

namespace control {
namespace {

constexpr int kDesignPixelsPerInch = 96;
constexpr int kHimetricPerInch = 2540;
constexpr int kPointsPerInch = 72;
// A CURRENCY value counts ten-thousandths.
constexpr int kCurrencyScale = 10000;

// A library's window classes outlive it unless it takes them back, and the next load would find a class whose
// procedure is gone.
class WindowClass {
 public:
  static constexpr wchar_t kName[] = L"TActiveForm";

  explicit WindowClass(WNDPROC procedure) {
    WNDCLASSW description{};
    // Without CS_DBLCLKS Windows would send no WM_LBUTTONDBLCLK. The redraw flags repaint the
    // whole area on a change of size, as the border moves with the edges.
    description.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    description.lpfnWndProc = procedure;
    description.hInstance = module_;
    description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    description.lpszClassName = kName;
    RegisterClassW(&description);
  }
  ~WindowClass() { UnregisterClassW(kName, module_); }

 private:
  HMODULE module_ = platform::this_module();
};

ComPtr<IFontDisp> create_font(const FormDesign& design) {
  FONTDESC description{};
  description.cbSizeofstruct = sizeof description;
  description.lpstrName = const_cast<wchar_t*>(design.font_name);
  // Pixels to points in ten-thousandths: 11 pixels give 11 * 720000 / 96 = 82500, or 8.25 points.
  description.cySize.int64 =
      MulDiv(design.font_height, kPointsPerInch * kCurrencyScale, kDesignPixelsPerInch);
  description.sWeight = FW_NORMAL;
  description.sCharset = DEFAULT_CHARSET;
  ComPtr<IFontDisp> font;
  check(OleCreateFontIndirect(&description, IID_PPV_ARGS(font.GetAddressOf())));
  return font;
}

// Calling an empty std::function throws, so an event that nobody handles is skipped here.
void fire(const std::function<void()>& handler) {
  if (handler) handler();
}

}  // namespace

TActiveForm::TActiveForm(FormSite& site, const FormDesign& design)
    : site_(site), design_(design), font_(create_font(design)) {
  properties_.Caption = design.caption;
}

// A failing OnCreate is told in a box and the control still comes up. Initialize has to come
// second, since it may replace the handler that has just run.
void TActiveForm::Create() {
  try {
    fire(OnCreate);
  } catch (const std::exception& error) {
    dialogs_.show(error.what());
  }
  Initialize();
}

// In hundredths of a millimetre, rounded to the nearest: 395 by 143 pixels become 10451 by 3784.
SIZE TActiveForm::design_extent() const {
  return {MulDiv(design_.size.cx, kHimetricPerInch, kDesignPixelsPerInch),
          MulDiv(design_.size.cy, kHimetricPerInch, kDesignPixelsPerInch)};
}

// Copies the values into the form's own font and keeps no hold on the source. If one property
// fails, those before it have already been changed and the view is not refreshed.
void TActiveForm::assign_font(IFontDisp* source) {
  if (!source) throw ComError(E_POINTER);
  for (const DISPID id : {DISPID_FONT_NAME, DISPID_FONT_SIZE, DISPID_FONT_WEIGHT, DISPID_FONT_ITALIC,
                          DISPID_FONT_UNDER, DISPID_FONT_STRIKE, DISPID_FONT_CHARSET}) {
    Variant value;
    check(get_property(*source, id, &value));
    check(put_property(*font_.Get(), id, &value));
  }
  show_properties();
}

// Without a window only the site is told. SW_SHOWNA shows the window without activating it, and
// the background need not be erased because draw fills all of it.
void TActiveForm::show_properties() {
  if (window_) {
    SetWindowTextW(window_, properties_.Caption.c_str());
    EnableWindow(window_, properties_.Enabled);
    ShowWindow(window_, properties_.Visible ? SW_SHOWNA : SW_HIDE);
    InvalidateRect(window_, nullptr, FALSE);
  }
  site_.view_changed();
}

// ---- The window

void TActiveForm::create_window(HWND parent, const RECT& bounds) {
  // Registered with the first window and taken back when the module's statics are destroyed.
  static const WindowClass window_class(window_procedure);
  window_ = CreateWindowExW(0, WindowClass::kName, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, bounds.left,
                            bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                            nullptr, platform::this_module(), nullptr);
  if (!window_) throw ComError(E_FAIL);
  // Messages sent during CreateWindowExW find no form yet and get the default treatment. The
  // window is made without WS_VISIBLE; show_properties then shows it if Visible says so.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  show_properties();
  fire(OnCreate);
}

// WM_DESTROY arrives before DestroyWindow returns and clears window_, so a second call does
// nothing.
void TActiveForm::destroy_window() {
  if (window_) DestroyWindow(window_);
}

void TActiveForm::draw(HDC device, RECT bounds) const {
  if (!properties_.Visible) return;
  // Stays the color if the property cannot be translated. Color may name a system color, not just
  // an RGB value.
  COLORREF color = GetSysColor(COLOR_BTNFACE);
  OleTranslateColor(properties_.Color, nullptr, &color);
  const platform::Handle<HBRUSH__, DeleteObject> brush(CreateSolidBrush(color));
  FillRect(device, &bounds, brush.get());
  switch (properties_.AxBorderStyle) {
    case afbNone: break;
    case afbSingle: FrameRect(device, &bounds, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
    case afbSunken: DrawEdge(device, &bounds, EDGE_SUNKEN, BF_RECT); break;
    case afbRaised: DrawEdge(device, &bounds, EDGE_RAISED, BF_RECT); break;
  }
}

void TActiveForm::paint(HWND window) {
  PAINTSTRUCT painting;
  RECT bounds;
  GetClientRect(window, &bounds);
  // BeginPaint is called even for an invisible form, as it validates the area; otherwise WM_PAINT
  // would keep coming. OnPaint follows EndPaint, so its handler runs outside the painting.
  draw(BeginPaint(window, &painting), bounds);
  EndPaint(window, &painting);
  fire(OnPaint);
}

LRESULT CALLBACK TActiveForm::window_procedure(HWND window, UINT message, WPARAM word, LPARAM value) {
  auto* const form = reinterpret_cast<TActiveForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form) return DefWindowProcW(window, message, word, value);
  // An event's sink may let go of the control.
  const ComPtr<IUnknown> alive = &form->site_.unknown();
  // No exception may pass through Windows' own frames.
  return platform::at_boundary(0, [&] { return form->filter_and_handle(window, message, word, value); });
}

LRESULT TActiveForm::filter_and_handle(HWND window, UINT message, WPARAM word, LPARAM value) {
  // The end of the window is not the container's to veto.
  const ComPtr<ISimpleFrameSite> frame = message == WM_DESTROY ? nullptr : site_.frame_site();
  LRESULT result = 0;
  DWORD cookie = 0;
  const HRESULT verdict =
      frame ? frame->PreMessageFilter(window, message, word, value, &result, &cookie) : E_NOTIMPL;
  // S_FALSE means that the container has dealt with the message and `result` is its answer. S_OK
  // asks for the second call, with the same cookie; any other verdict leaves the message to the
  // form alone.
  if (verdict == S_FALSE) return result;
  result = handle(window, message, word, value);
  if (verdict == S_OK) frame->PostMessageFilter(window, message, word, value, &result, cookie);
  return result;
}

LRESULT TActiveForm::handle(HWND window, UINT message, WPARAM word, LPARAM value) {
  switch (message) {
    case WM_PAINT: paint(window); return 0;
    case WM_LBUTTONDOWN:
      pressed_ = true;
      SetFocus(window);
      return 0;
    case WM_LBUTTONUP:
      // A click needs a press first. In a double click the second press arrives as
      // WM_LBUTTONDBLCLK and leaves pressed_ false, so the page gets one OnClick and one
      // OnDblClick, not two clicks.
      if (std::exchange(pressed_, false)) fire(OnClick);
      return 0;
    case WM_LBUTTONDBLCLK: fire(OnDblClick); return 0;
    case WM_CHAR:
      // The event carries a byte, so a Chinese character takes two.
      for (char key : platform::narrow(std::wstring(1, static_cast<wchar_t>(word)))) {
        // `key` is the loop's copy: a change by the handler ends here.
        if (OnKeyPress) OnKeyPress(key);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      site_.focus_changed(message == WM_SETFOCUS);
      fire(message == WM_SETFOCUS ? OnActivate : OnDeactivate);
      return 0;
    case WM_DESTROY:
      // Parted first, so that a sink which closes the control finds no window left to destroy.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      window_ = nullptr;
      fire(OnDestroy);
      return 0;
    default: return DefWindowProcW(window, message, word, value);
  }
}

}  // namespace control
