// SPDX-License-Identifier: MIT
#pragma once

// The UI Automation pattern interfaces Morvane's providers answer with, and the ids and
// calls it uses that the mingw-w64 headers lack, declared from Windows'
// documented definitions: the same vtables, interface ids and values. (Their
// uiautomationcoreapi.h names a parameter `new`, which C++ cannot take.)

#include <windows.h>

#include <oleauto.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

namespace morvane::uia {

// Declares the binary contract between UI Automation and the providers: enums and a point struct
// passed as arguments, abstract COM interfaces, the ids by which interfaces, control types, events
// and attributes are known, and the imported functions. Nothing here has a body; a provider
// derives from the interfaces and answers QueryInterface by comparing with the ids. The order of
// enumerators and of virtual methods is part of the contract, so neither may be rearranged, even
// though the compiler would accept it.
enum TextUnit { TextUnit_Character, TextUnit_Format, TextUnit_Word, TextUnit_Line, TextUnit_Paragraph, TextUnit_Page, TextUnit_Document };
// Start is 0 and End is 1 by position alone; callers in other modules pass these numbers, not the
// names.
enum TextPatternRangeEndpoint { TextPatternRangeEndpoint_Start, TextPatternRangeEndpoint_End };
enum SupportedTextSelection { SupportedTextSelection_None, SupportedTextSelection_Single, SupportedTextSelection_Multiple };

// Passed by value to RangeFromPoint, so the type and order of its fields decide how the argument
// is read. The coordinates are screen coordinates.
struct UiaPoint {
  double x;
  double y;
};

// Callers reach methods by vtable slot. IUnknown takes slots 0 to 2, so Clone is slot 3 and
// GetChildren slot 20; a method added or moved in between would make callers run the wrong one.
struct ITextRangeProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Clone(ITextRangeProvider** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Compare(ITextRangeProvider* range, BOOL* result) = 0;
  // The result carries its meaning in its sign: negative if this range's endpoint comes before the
  // target's, 0 if they coincide, positive if it comes after.
  virtual HRESULT STDMETHODCALLTYPE CompareEndpoints(TextPatternRangeEndpoint endpoint, ITextRangeProvider* target,
                                                     TextPatternRangeEndpoint target_endpoint, int* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(TextUnit unit) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAttribute(TEXTATTRIBUTEID attribute, VARIANT value, BOOL backward,
                                                  ITextRangeProvider** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignore_case, ITextRangeProvider** result) = 0;
  // An attribute the provider does not support is answered with the object from
  // UiaGetReservedNotSupportedValue, not with an empty value.
  virtual HRESULT STDMETHODCALLTYPE GetAttributeValue(TEXTATTRIBUTEID attribute, VARIANT* result) = 0;
  // Four doubles for each rectangle (left, top, width, height), so text spread over two lines
  // gives an array of 8.
  virtual HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** result) = 0;
  // A max_length of -1 means no limit. The caller frees the string.
  virtual HRESULT STDMETHODCALLTYPE GetText(int max_length, BSTR* result) = 0;
  // The result is the number of units really moved, which is smaller than asked for when the text
  // ends first, and negative for a move backward.
  virtual HRESULT STDMETHODCALLTYPE Move(TextUnit unit, int count, int* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(TextPatternRangeEndpoint endpoint, TextUnit unit, int count,
                                                       int* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveEndpointByRange(TextPatternRangeEndpoint endpoint, ITextRangeProvider* target,
                                                        TextPatternRangeEndpoint target_endpoint) = 0;
  virtual HRESULT STDMETHODCALLTYPE Select() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddToSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFromSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL align_to_top) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** result) = 0;
};

struct ITextProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple* child, ITextRangeProvider** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE RangeFromPoint(UiaPoint point, ITextRangeProvider** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentRange(ITextRangeProvider** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SupportedTextSelection(SupportedTextSelection* result) = 0;
};

// Its two methods follow the six inherited ones, in slots 9 and 10, so one object pointer can
// answer for both text provider ids.
struct ITextProvider2 : public ITextProvider {
  virtual HRESULT STDMETHODCALLTYPE RangeFromAnnotation(IRawElementProviderSimple* annotation, ITextRangeProvider** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCaretRange(BOOL* is_active, ITextRangeProvider** result) = 0;
};

struct IInvokeProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};

// Each id must stay paired with the interface of the same name: QueryInterface hands out an
// untyped pointer, and a mismatch shows only when a wrong slot is called.
inline constexpr IID kInvokeProviderId = {0x54fcb24b, 0xe18e, 0x47a2, {0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99, 0xa2}};
inline constexpr IID kTextRangeProviderId = {0x5347ad7b, 0xc355, 0x46f8, {0xaf, 0xf5, 0x90, 0x90, 0x33, 0x58, 0x2f, 0x63}};
inline constexpr IID kTextProviderId = {0x3589c92c, 0x63f3, 0x4367, {0x99, 0xbb, 0xad, 0xa6, 0x53, 0xb7, 0x7c, 0xf2}};
inline constexpr IID kTextProvider2Id = {0x0dc5e6ed, 0x3e16, 0x4bf1, {0x8f, 0x9a, 0xa9, 0x79, 0x87, 0x8b, 0xc1, 0x95}};

inline constexpr CONTROLTYPEID kHyperlinkControlType = 50005;
inline constexpr CONTROLTYPEID kDocumentControlType = 50030;
inline constexpr EVENTID kFocusChangedEvent = 20005;
inline constexpr EVENTID kInvokedEvent = 20009;
inline constexpr EVENTID kTextSelectionChangedEvent = 20014;
inline constexpr EVENTID kTextChangedEvent = 20015;
inline constexpr TEXTATTRIBUTEID kFontNameAttribute = 40005;
inline constexpr TEXTATTRIBUTEID kIsReadOnlyAttribute = 40015;

}  // namespace morvane::uia

// The calls into uiautomationcore.dll.
#ifndef UiaRootObjectId
#define UiaRootObjectId -25
#endif
#ifndef UIA_E_ELEMENTNOTAVAILABLE
// All three codes hang on the test for one of them, so a header that defines that one is taken to
// define the others as well.
#define UIA_E_ELEMENTNOTENABLED 0x80040200
#define UIA_E_ELEMENTNOTAVAILABLE 0x80040201
#define UIA_E_INVALIDOPERATION 0x80131509
#endif
extern "C" {
// Lets a provider skip the work of raising events while no client listens.
BOOL WINAPI UiaClientsAreListening(void);
HRESULT WINAPI UiaDisconnectProvider(IRawElementProviderSimple* provider);
HRESULT WINAPI UiaGetReservedNotSupportedValue(IUnknown** value);
HRESULT WINAPI UiaHostProviderFromHwnd(HWND window, IRawElementProviderSimple** provider);
HRESULT WINAPI UiaRaiseAutomationEvent(IRawElementProviderSimple* provider, EVENTID event);
// Its return value is the window procedure's answer to WM_GETOBJECT when lparam asks for
// UiaRootObjectId.
LRESULT WINAPI UiaReturnRawElementProvider(HWND window, WPARAM wparam, LPARAM lparam, IRawElementProviderSimple* provider);
}
