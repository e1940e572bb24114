// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <exception>
#include <vector>

#include "memo_text_units.h"
#include "memo_viewport.h"
#include "automation_interfaces.h"
#include "com_references.h"

namespace morvane {

// What the provider asks of the memo it tells of.
class AutomatedMemo {
 public:
  virtual HWND hwnd() const = 0;
  virtual HFONT font() const = 0;
  virtual const MemoViewport& viewport() const = 0;
  // A range selected as the mouse would, or scrolled into view.
  virtual void Select(TextRange range) = 0;
  virtual void ScrollIntoView(TextRange range, bool align_to_top) = 0;
  // Where a range's parts in view are on the screen.
  virtual std::vector<RECT> ScreenRectangles(TextRange range) const = 0;
  // The memo's text could not be read for the call: the memo's rule for
  // such failures (MemoFailures).
  virtual void ReadFailed(const std::exception& failure) = 0;

 protected:
  ~AutomatedMemo() = default;
};

// What a screen reader is told of a memo through UI Automation: a read-only
// document named as designed, with the text pattern. A reader gets ranges
// (positions in the memo's line index) and reads a range's text on demand,
// at most kTextLimit characters at once, so that a memo of any size is read
// in bounded memory. The memo outlives no call: once it is gone, every call
// says the element is not available.
class MemoAutomation final : public IRawElementProviderSimple, public uia::ITextProvider2 {
 public:
  // The most characters one GetText hands out, asked for all or not.
  static constexpr int kTextLimit = 1 << 20;

  explicit MemoAutomation(AutomatedMemo& memo) : memo_(&memo) {}
  MemoAutomation(const MemoAutomation&) = delete;
  MemoAutomation& operator=(const MemoAutomation&) = delete;

  // The memo is being destroyed.
  void Disconnect() { memo_ = nullptr; }
  AutomatedMemo* memo() const { return memo_; }
  uia::ITextRangeProvider* NewRange(const TextRange& range);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** result) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IRawElementProviderSimple
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* result) override;
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** result) override;
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* result) override;
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** result) override;

  // ITextProvider2
  HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** result) override;
  HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** result) override;
  HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple* child, uia::ITextRangeProvider** result) override;
  HRESULT STDMETHODCALLTYPE RangeFromPoint(uia::UiaPoint point, uia::ITextRangeProvider** result) override;
  HRESULT STDMETHODCALLTYPE get_DocumentRange(uia::ITextRangeProvider** result) override;
  HRESULT STDMETHODCALLTYPE get_SupportedTextSelection(uia::SupportedTextSelection* result) override;
  HRESULT STDMETHODCALLTYPE RangeFromAnnotation(IRawElementProviderSimple* annotation, uia::ITextRangeProvider** result) override;
  HRESULT STDMETHODCALLTYPE GetCaretRange(BOOL* is_active, uia::ITextRangeProvider** result) override;

 private:
  friend class morvane::ComReferences;
  ~MemoAutomation() = default;

  AutomatedMemo* memo_;
  ComReferences references_;
};

}  // namespace morvane
