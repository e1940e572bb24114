// SPDX-License-Identifier: MIT
#include "link_automation.h"
#include "link_automation_testing.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "com_references.h"

namespace morvane {

namespace {

// Presents a static control to UI Automation as a hyperlink and lets the keyboard follow it.
// SpeakAsLink creates a provider, stores it as a window property and subclasses the control;
// LinkProcedure then hands the provider out on WM_GETOBJECT and handles keys, focus and painting.
// Invoke, Enter and Space all end in Follow, which posts the parent the command a click sends. The
// window holds the provider's first reference until WM_NCDESTROY, but a client may hold others for
// longer, so methods that need the window test link_ first.
constexpr UINT_PTR kLinkSubclass = 0x4C4E4B;  // "LNK"
constexpr wchar_t kLinkProperty[] = L"MorvaneLinkAutomation";

class LinkAutomation final : public IRawElementProviderSimple, public uia::IInvokeProvider {
 public:
  LinkAutomation(HWND link, std::wstring name) : link_(link), name_(std::move(name)) {}
  LinkAutomation(const LinkAutomation&) = delete;
  LinkAutomation& operator=(const LinkAutomation&) = delete;

  // After this, a client that still holds the provider gets UIA_E_ELEMENTNOTAVAILABLE instead of a
  // call on a destroyed window.
  void Disconnect() { link_ = nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    // IUnknown is answered through one fixed base, since COM compares IUnknown pointers to tell
    // whether two interfaces belong to one object.
    if (id == IID_IUnknown || id == IID_IRawElementProviderSimple) {
      *result = static_cast<IRawElementProviderSimple*>(this);
    } else if (id == uia::kInvokeProviderId) {
      *result = static_cast<uia::IInvokeProvider*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return references_.Add(); }
  ULONG STDMETHODCALLTYPE Release() override { return references_.Release(this); }

  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* result) override {
    if (result == nullptr) return E_POINTER;
    *result = ProviderOptions_ServerSideProvider;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (link_ == nullptr) return static_cast<HRESULT>(UIA_E_ELEMENTNOTAVAILABLE);
    // A pattern the link does not support is a null result with S_OK, not an error.
    if (pattern == UIA_InvokePatternId) {
      *result = static_cast<uia::IInvokeProvider*>(this);
      AddRef();
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* result) override {
    if (result == nullptr) return E_POINTER;
    ::VariantInit(result);
    if (link_ == nullptr) return static_cast<HRESULT>(UIA_E_ELEMENTNOTAVAILABLE);
    if (property == UIA_ControlTypePropertyId) {
      result->vt = VT_I4;
      result->lVal = uia::kHyperlinkControlType;
    } else if (property == UIA_NamePropertyId || property == UIA_HelpTextPropertyId) {
      // An address link is named by the address it shows, its designed name
      // (its purpose) the help text; the logo keeps its designed name.
      const std::wstring shown = ShownText();
      const std::wstring& text = property == UIA_NamePropertyId ? (shown.empty() ? name_ : shown) : name_;
      // With no text shown, name_ is already the name, so the help text stays empty rather than
      // repeating it.
      if (property == UIA_HelpTextPropertyId && shown.empty()) return S_OK;
      result->vt = VT_BSTR;
      result->bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      if (result->bstrVal == nullptr) return E_OUTOFMEMORY;
    } else if (property == UIA_IsKeyboardFocusablePropertyId || property == UIA_HasKeyboardFocusPropertyId) {
      result->vt = VT_BOOL;
      const bool yes = property == UIA_IsKeyboardFocusablePropertyId || ::GetFocus() == link_;
      result->boolVal = yes ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return S_OK;  // the rest is the window's own provider's
  }

  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (link_ == nullptr) return static_cast<HRESULT>(UIA_E_ELEMENTNOTAVAILABLE);
    // The host provider supplies the properties that GetPropertyValue leaves empty.
    return ::UiaHostProviderFromHwnd(link_, result);
  }

  // As a click: the window's own handler opens the address, once the
  // reader's call has returned.
  HRESULT STDMETHODCALLTYPE Invoke() override {
    if (link_ == nullptr) return static_cast<HRESULT>(UIA_E_ELEMENTNOTAVAILABLE);
    if (!::IsWindowEnabled(link_)) return static_cast<HRESULT>(UIA_E_ELEMENTNOTENABLED);
    Follow(link_);
    if (::UiaClientsAreListening()) ::UiaRaiseAutomationEvent(this, uia::kInvokedEvent);
    return S_OK;
  }

  // What a click does, told to the window once the caller has returned.
  static void Follow(HWND link) {
    ::PostMessageW(::GetParent(link), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(link), STN_CLICKED),
                   reinterpret_cast<LPARAM>(link));
  }

  std::wstring ShownText() const {
    wchar_t text[512];
    const int length = ::GetWindowTextW(link_, text, static_cast<int>(std::size(text)));
    return std::wstring(text, static_cast<size_t>(std::max(length, 0)));
  }

 private:
  friend class morvane::ComReferences;
  // Private, so that outside code cannot delete the object directly: ComReferences, a friend, does
  // it at the last Release.
  ~LinkAutomation() = default;

  HWND link_;
  std::wstring name_;
  ComReferences references_;
};

LRESULT CALLBACK LinkProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data) {
  auto* const automation = reinterpret_cast<LinkAutomation*>(data);
  switch (message) {
    case WM_GETOBJECT:
      if (static_cast<LONG>(lparam) == UiaRootObjectId) return ::UiaReturnRawElementProvider(window, wparam, lparam, automation);
      break;
    case WM_GETDLGCODE:
      // Enter and Space open the focused link, as a click does, rather than
      // pressing the default button.
      if (const auto* key = reinterpret_cast<const MSG*>(lparam);
          key != nullptr && (key->message == WM_KEYDOWN || key->message == WM_CHAR) &&
          (key->wParam == VK_RETURN || key->wParam == VK_SPACE)) {
        // Makes the dialog key handling pass this key on to the control; other keys, Tab among
        // them, fall through to the control's own answer.
        return DLGC_WANTMESSAGE;
      }
      break;
    case WM_KEYDOWN:
      if (wparam == VK_RETURN || wparam == VK_SPACE) {
        // The parent gets the control's identifier with STN_CLICKED, which is 0: for control 103,
        // wparam is 103.
        LinkAutomation::Follow(window);
        return 0;
      }
      break;
    case WM_CHAR:
      // WM_KEYDOWN has already followed the link, so the character made from the same key is
      // swallowed.
      if (wparam == VK_RETURN || wparam == VK_SPACE) return 0;
      break;
    // Repaints, so that WM_PAINT draws or drops the focus frame.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      ::InvalidateRect(window, nullptr, TRUE);
      break;
    case WM_PAINT: {
      // A focus frame, so that the focused link can be told.
      const LRESULT painted = ::DefSubclassProc(window, message, wparam, lparam);
      // Drawn after the control has painted itself, or its painting would cover the frame. GetDC
      // is needed because that painting has already validated the window, and BeginPaint would
      // have nothing left to draw in.
      if (::GetFocus() == window) {
        RECT frame{};
        ::GetClientRect(window, &frame);
        const HDC context = ::GetDC(window);
        ::DrawFocusRect(context, &frame);
        ::ReleaseDC(window, context);
      }
      return painted;
    }
    // The order matters: Disconnect clears the handle before UiaDisconnectProvider runs, and the
    // provider is released last, when neither the subclass nor the property refers to it. The
    // object may be gone after that, so the closing DefSubclassProc uses only the message's own
    // values.
    case WM_NCDESTROY:
      ::UiaReturnRawElementProvider(window, 0, 0, nullptr);
      automation->Disconnect();
      ::UiaDisconnectProvider(automation);
      ::RemoveWindowSubclass(window, &LinkProcedure, kLinkSubclass);
      ::RemovePropW(window, kLinkProperty);
      automation->Release();
      break;
    default: break;
  }
  return ::DefSubclassProc(window, message, wparam, lparam);
}

}  // namespace

void SpeakAsLink(HWND link, const std::wstring& name) {
  // The new provider starts with a count of 1, the window's own reference, which the property and
  // the subclass data share.
  auto* const automation = new LinkAutomation(link, name);
  ::SetPropW(link, kLinkProperty, automation);
  ::SetWindowSubclass(link, &LinkProcedure, kLinkSubclass, reinterpret_cast<DWORD_PTR>(automation));
}

IRawElementProviderSimple* LinkAutomationOf(HWND link) {
  auto* const automation = static_cast<LinkAutomation*>(::GetPropW(link, kLinkProperty));
  if (automation == nullptr) return nullptr;
  automation->AddRef();
  return automation;
}

}  // namespace morvane
