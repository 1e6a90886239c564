// The visible side of the control: an empty form with the standard properties, a window and its events.
//
// A form knows nothing of containers. TActiveFormControl owns it, and speaks OLE for it.
#pragma once

#include <functional>
#include <vector>

#include <YarnwickNewProj1_TLB.h>

#include "control/com/ole.h"
#include "platform/win32/window_dialogs.h"

namespace control {

// What a form needs of the control that owns it.
class FormSite {
 public:
  // The object's identity and reference count.
  virtual IUnknown& unknown() = 0;
  // The type information of the form's dual interface.
  virtual ITypeInfo& interface_type() = 0;
  // The container's filter for the window's messages, or null.
  virtual ComPtr<ISimpleFrameSite> frame_site() = 0;
  virtual bool events_frozen() = 0;

  virtual void view_changed() = 0;
  virtual void focus_changed(bool focused) = 0;

 protected:
  ~FormSite() = default;
};

inline constexpr OLE_COLOR clBtnFace = 0x80000000 | COLOR_BTNFACE;

struct FormProperties {
  // These show in the window.
  bool Visible = true;
  bool Enabled = true;
  TxActiveFormBorderStyle AxBorderStyle = afbSingle;
  OLE_COLOR Color = clBtnFace;
  std::wstring Caption;

  // These govern child controls, docking and printing. An empty form only keeps them.
  bool AutoScroll = true;
  bool AutoSize = false;
  bool KeyPreview = false;
  LONG PixelsPerInch = 96;
  TxPrintScale PrintScale = poProportional;
  bool Scaled = true;
  bool DropTarget = false;
  std::wstring HelpFile;
  bool ScreenSnap = false;
  LONG SnapBuffer = 10;
  bool DoubleBuffered = false;
  bool AlignDisabled = false;
  LONG VisibleDockClientCount = 0;
};

// How a form looks before anyone has changed it. Sizes are in pixels.
struct FormDesign {
  SIZE size;
  const wchar_t* caption;
  const wchar_t* font_name;
  int font_height;
};

class TActiveForm {
 public:
  TActiveForm(FormSite& site, const FormDesign& design);
  TActiveForm(const TActiveForm&) = delete;
  TActiveForm& operator=(const TActiveForm&) = delete;
  virtual ~TActiveForm() = default;

  // ---- For the control

  // Runs the create handler and then Initialize. An error of the handler is shown, and the form lives on.
  void Create();

  // The form's dual interface.
  virtual IDispatch& dispatch() = 0;
  // Gets null when the sink leaves. Throws to refuse a sink.
  virtual void EventSinkChanged(IUnknown* sink) = 0;
  virtual std::vector<CLSID> DefinePropertyPages() = 0;
  // Whether a container may keep this property with its document.
  virtual bool is_stored(std::wstring_view property) = 0;

  // In hundredths of a millimetre.
  SIZE design_extent() const;

  HWND window() const { return window_; }
  void create_window(HWND parent, const RECT& bounds);
  void destroy_window();
  void draw(HDC device, RECT bounds) const;

 protected:
  // ---- For the form's class

  virtual void Initialize() = 0;

  FormSite& site() const { return site_; }
  // Owned by the form's window, while it has one.
  platform::Dialogs& dialogs() { return dialogs_; }

  const FormProperties& properties() const { return properties_; }
  template <typename Value>
  void set(Value FormProperties::*property, Value value) {
    properties_.*property = std::move(value);
    show_properties();
  }

  // Whether the window has the keyboard.
  bool Active() const { return window_ && GetFocus() == window_; }

  IFontDisp* Font() const { return font_.Get(); }
  void assign_font(IFontDisp* source);

  // OnCreate runs once before any container can listen, and then, like OnDestroy, with each window.
  std::function<void()> OnActivate, OnClick, OnCreate, OnDblClick, OnDeactivate, OnDestroy, OnPaint;
  std::function<void(char& key)> OnKeyPress;

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM word, LPARAM value);
  LRESULT filter_and_handle(HWND window, UINT message, WPARAM word, LPARAM value);
  LRESULT handle(HWND window, UINT message, WPARAM word, LPARAM value);
  void paint(HWND window);
  void show_properties();

  FormSite& site_;
  const FormDesign design_;
  FormProperties properties_;
  ComPtr<IFontDisp> font_;
  HWND window_ = nullptr;
  bool pressed_ = false;
  platform::WindowDialogs dialogs_{[this] { return window_; }};
};

}  // namespace control
