// SPDX-License-Identifier: MIT
#include "link_automation.h"
#include "link_automation_testing.h"

#include <commctrl.h>

#include "com_references.h"

namespace morvane {

namespace {

constexpr UINT_PTR kLinkSubclass = 0x4C4E4B;  // "LNK"
constexpr wchar_t kLinkProperty[] = L"MorvaneLinkAutomation";

class LinkAutomation final : public IRawElementProviderSimple, public uia::IInvokeProvider {
 public:
  LinkAutomation(HWND link, std::wstring name) : link_(link), name_(std::move(name)) {}
  LinkAutomation(const LinkAutomation&) = delete;
  LinkAutomation& operator=(const LinkAutomation&) = delete;

  void Disconnect() { link_ = nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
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
    } else if (property == UIA_NamePropertyId) {
      result->vt = VT_BSTR;
      result->bstrVal = ::SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
      if (result->bstrVal == nullptr) return E_OUTOFMEMORY;
    }
    return S_OK;  // the rest is the window's own provider's
  }

  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (link_ == nullptr) return static_cast<HRESULT>(UIA_E_ELEMENTNOTAVAILABLE);
    return ::UiaHostProviderFromHwnd(link_, result);
  }

  // As a click: the window's own handler opens the address, once the
  // reader's call has returned.
  HRESULT STDMETHODCALLTYPE Invoke() override {
    if (link_ == nullptr) return static_cast<HRESULT>(UIA_E_ELEMENTNOTAVAILABLE);
    if (!::IsWindowEnabled(link_)) return static_cast<HRESULT>(UIA_E_ELEMENTNOTENABLED);
    const int id = ::GetDlgCtrlID(link_);
    ::PostMessageW(::GetParent(link_), WM_COMMAND, MAKEWPARAM(id, STN_CLICKED), reinterpret_cast<LPARAM>(link_));
    if (::UiaClientsAreListening()) ::UiaRaiseAutomationEvent(this, uia::kInvokedEvent);
    return S_OK;
  }

 private:
  friend class morvane::ComReferences;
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
