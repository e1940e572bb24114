// SPDX-License-Identifier: MIT
#include "memo_automation.h"

#include <algorithm>
#include <array>
#include <climits>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "screen_text.h"

namespace morvane {

namespace {

using Position = MemoCaret::Position;

// Tells this module's ranges from others a client might pass back.
constexpr IID kMemoTextRangeId = {0x6b1d52e4, 0x0c77, 0x4d8e, {0x9a, 0x31, 0x52, 0x7e, 0x0f, 0x4a, 0x8c, 0x13}};

// A COM call must not throw: a failure to read the memo's scratch file
// reaches the reader as the call's failure, and goes to the memo's rule for
// such failures (emptied, told once the call has returned).
template <class Work>
HRESULT Guarded(AutomatedMemo* memo, Work&& work) {
  // A client can hold a provider or range longer than the memo lives; after Disconnect the pointer
  // is null and the call ends here, before `work` runs. Running out of memory is caught ahead of
  // the general case because it has its own answer and is not reported to the memo as a read
  // failure.
  if (memo == nullptr) return static_cast<HRESULT>(UIA_E_ELEMENTNOTAVAILABLE);
  try {
    return work(*memo);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception& failure) {
    memo->ReadFailed(failure);
    return E_FAIL;
  }
}

// Units the memo has no own steps for are taken as the next larger one it
// has, as readers expect.
TextUnit UnitOf(uia::TextUnit unit) {
  // Format, word and line thus act as paragraph does: a reader stepping by word goes line by line.
  // Larger units, and values not listed, end up as the whole document.
  switch (unit) {
    case uia::TextUnit_Character: return TextUnit::kCharacter;
    case uia::TextUnit_Format:
    case uia::TextUnit_Word:
    case uia::TextUnit_Line:
    case uia::TextUnit_Paragraph: return TextUnit::kLine;
    default: return TextUnit::kDocument;
  }
}

// The text units count in 64 bits while UI Automation takes an int: 3,000,000,000 is handed over
// as 2,147,483,647 instead of wrapping to a negative number.
int ClampedCount(int64_t moved) { return static_cast<int>(std::clamp<int64_t>(moved, INT_MIN, INT_MAX)); }

int Order(Position a, Position b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Looks for `needle` within the range, line by line and in pieces of
// bounded size (a match never spans a line end). A column is a byte here,
// and each byte is one screen character, folded once into a table.
std::optional<TextRange> FindInRange(const AutomatedMemo& memo, TextRange range, std::wstring needle, bool backward, bool ignore_case) {
  // Needs a range clamped to the text and a needle that is not empty; FindText sees to both. The
  // first hit ends the search, so the result is the first match going forward and the last going
  // backward.
  constexpr int64_t kPiece = int64_t{64} * 1024;
  std::array<wchar_t, 256> characters{};
  for (int byte = 0; byte < 256; ++byte) characters[static_cast<size_t>(byte)] = ScreenCharacter(static_cast<unsigned char>(byte));
  // Folding is done in place and keeps the number of characters, so an index into folded text is
  // still a column. Needle and table must go through the same function, or letters differing in
  // case alone would not meet.
  if (ignore_case) {
    ::CharUpperBuffW(characters.data(), static_cast<DWORD>(characters.size()));
    ::CharUpperBuffW(needle.data(), static_cast<DWORD>(needle.size()));
  }
  const auto length = static_cast<int64_t>(needle.size());
  const MemoTextUnits& units = memo.viewport().units();
  std::wstring text;
  // The result refers to the shared `text`, which the next call overwrites, so it is searched at
  // once and not kept.
  const auto text_of = [&](int64_t line, int64_t from, int64_t to) -> const std::wstring& {
    const std::string bytes = units.Bytes({{line, from}, {line, to}}, static_cast<uint64_t>(to - from));
    text.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) text[i] = characters[static_cast<unsigned char>(bytes[i])];
    return text;
  };
  for (int64_t line_step = 0; line_step <= range.end.line - range.start.line; ++line_step) {
    const int64_t line = backward ? range.end.line - line_step : range.start.line + line_step;
    const int64_t from = line == range.start.line ? range.start.column : 0;
    const int64_t to = line == range.end.line ? range.end.column : units.LineLength(line);
    // Pieces overlap by the needle's length less one, so that no match is
    // cut in two.
    if (!backward) {
      // With a needle of 3 and a line of 100,000 columns, the first piece ends before column
      // 65,538 and the second starts at 65,536. A match at 65,535 is whole in the first; one at
      // 65,536 is left to the second. The loop stops once the needle no longer fits in what
      // remains.
      for (int64_t at = from; at + length <= to; at += kPiece) {
        if (const size_t found = text_of(line, at, std::min(to, at + kPiece + length - 1)).find(needle); found != std::wstring::npos) {
          const int64_t column = at + static_cast<int64_t>(found);
          return TextRange{{line, column}, {line, column + length}};
        }
      }
    } else {
      // The same from the line's end: with `to` 100,000 and a needle of 3, the first piece starts
      // at 34,462 and the next ends at 34,464, two columns into it. Pieces nearer the end come
      // first and rfind takes the last match in a piece, so the hit is the last on the line.
      for (int64_t until = to; until - length >= from; until -= kPiece) {
        const int64_t at = std::max(from, until - kPiece - length + 1);
        if (const size_t found = text_of(line, at, until).rfind(needle); found != std::wstring::npos) {
          const int64_t column = at + static_cast<int64_t>(found);
          return TextRange{{line, column}, {line, column + length}};
        }
      }
    }
  }
  return std::nullopt;
}

// One of a window's strings (its text, its class name) as a property's value.
HRESULT SetWindowString(VARIANT* result, HWND window, int(WINAPI* read)(HWND, LPWSTR, int)) {
  wchar_t text[256];
  // There is room for 255 characters and the closing NUL; a longer string is cut. A length of 0
  // gives an empty string, not a failure, so a memo without a name still answers.
  const int length = read(window, text, static_cast<int>(std::size(text)));
  result->vt = VT_BSTR;
  result->bstrVal = ::SysAllocStringLen(text, static_cast<UINT>(std::max(length, 0)));
  return result->bstrVal != nullptr ? S_OK : E_OUTOFMEMORY;
}

// A stretch of the memo's text held by a client. It stores two positions and no text, so they may
// lie past the end once the memo has been emptied or refilled; the methods that search, select,
// scroll or measure clamp first. The memo is reached through the owner, on which the range holds a
// reference until its destructor, so that a late call can still learn that the memo is gone.
// Comparing, cloning and copying endpoints use the positions alone and need no memo.
class MemoTextRange final : public uia::ITextRangeProvider {
 public:
  MemoTextRange(MemoAutomation* owner, const TextRange& range) : owner_(owner), range_(range) { owner_->AddRef(); }
  MemoTextRange(const MemoTextRange&) = delete;
  MemoTextRange& operator=(const MemoTextRange&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (id == IID_IUnknown || id == uia::kTextRangeProviderId || id == kMemoTextRangeId) {
      *result = static_cast<uia::ITextRangeProvider*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return references_.Add(); }
  ULONG STDMETHODCALLTYPE Release() override { return references_.Release(this); }

  HRESULT STDMETHODCALLTYPE Clone(uia::ITextRangeProvider** result) override {
    if (result == nullptr) return E_POINTER;
    *result = owner_->NewRange(range_);
    return S_OK;
  }

  // Ranges of two memos are simply unequal here, whereas CompareEndpoints and MoveEndpointByRange
  // refuse them: their positions count lines of different texts and have no order between them.
  HRESULT STDMETHODCALLTYPE Compare(uia::ITextRangeProvider* other, BOOL* result) override {
    if (result == nullptr) return E_POINTER;
    const MemoTextRange* const target = Ours(other);
    if (target == nullptr) return E_INVALIDARG;
    *result = target->owner_ == owner_ && target->range_ == range_ ? TRUE : FALSE;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CompareEndpoints(uia::TextPatternRangeEndpoint endpoint, uia::ITextRangeProvider* other,
                                             uia::TextPatternRangeEndpoint other_endpoint, int* result) override {
    if (result == nullptr) return E_POINTER;
    const MemoTextRange* const target = Ours(other);
    if (target == nullptr || target->owner_ != owner_) return E_INVALIDARG;
    *result = Order(End(endpoint), target->End(other_endpoint));
    return S_OK;
  }

  // Works from the start alone: the unit around it replaces the former end too, so a range can
  // shrink as well as grow.
  HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(uia::TextUnit unit) override {
    return Guarded(owner_->memo(), [&](AutomatedMemo& memo) {
      range_ = memo.viewport().units().Enclosing(range_.start, UnitOf(unit));
      return S_OK;
    });
  }

  // Every character of a memo has the same attributes: a range is found
  // whole or not at all.
  HRESULT STDMETHODCALLTYPE FindAttribute(TEXTATTRIBUTEID attribute, VARIANT value, BOOL, uia::ITextRangeProvider** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    VARIANT own;
    ::VariantInit(&own);
    // Asking GetAttributeValue keeps the search in step with what the memo reports. An attribute
    // it does not support comes back as VT_UNKNOWN, which neither comparison below accepts, so
    // nothing is found for it.
    const HRESULT got = GetAttributeValue(attribute, &own);
    if (FAILED(got)) return got;
    const bool same = own.vt == value.vt && ((own.vt == VT_BOOL && own.boolVal == value.boolVal) ||
                                             (own.vt == VT_BSTR && ::VarBstrCmp(own.bstrVal, value.bstrVal, LOCALE_INVARIANT, 0) == VARCMP_EQ));
    ::VariantClear(&own);
    if (same) *result = owner_->NewRange(range_);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignore_case, uia::ITextRangeProvider** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (text == nullptr || ::SysStringLen(text) == 0) return E_INVALIDARG;
    return Guarded(owner_->memo(), [&](AutomatedMemo& memo) {
      // FindInRange takes lines and columns unchecked, hence the clamping. The needle's length
      // comes from the BSTR, so a NUL inside it does not cut it short. Without a match the call
      // succeeds and `result` stays null.
      const TextRange within = memo.viewport().units().Clamp(range_);
      if (const auto found = FindInRange(memo, within, std::wstring(text, ::SysStringLen(text)), backward != FALSE, ignore_case != FALSE)) {
        *result = owner_->NewRange(*found);
      }
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE GetAttributeValue(TEXTATTRIBUTEID attribute, VARIANT* result) override {
    if (result == nullptr) return E_POINTER;
    ::VariantInit(result);
    return Guarded(owner_->memo(), [&](AutomatedMemo& memo) -> HRESULT {
      if (attribute == uia::kIsReadOnlyAttribute) {
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
        return S_OK;
      }
      if (attribute == uia::kFontNameAttribute) {
        LOGFONTW font{};
        if (::GetObjectW(memo.font(), sizeof font, &font) != 0) {
          result->vt = VT_BSTR;
          result->bstrVal = ::SysAllocString(font.lfFaceName);
          return result->bstrVal != nullptr ? S_OK : E_OUTOFMEMORY;
        }
      }
      // Also reached when the font cannot be described. The reserved object is how UI Automation
      // tells an unsupported attribute from a failed call, so this path succeeds.
      result->vt = VT_UNKNOWN;
      return ::UiaGetReservedNotSupportedValue(&result->punkVal);
    });
  }

  HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded(owner_->memo(), [&](AutomatedMemo& memo) -> HRESULT {
      const std::vector<RECT> rectangles = memo.ScreenRectangles(memo.viewport().units().Clamp(range_));
      // Four doubles a rectangle: left, top, width, height. A row from (10, 20) to (110, 36)
      // becomes 10, 20, 100, 16. With nothing in view the client gets an array without elements
      // rather than null.
      SAFEARRAY* const array = ::SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(4 * rectangles.size()));
      if (array == nullptr) return E_OUTOFMEMORY;
      LONG at = 0;
      for (const RECT& rectangle : rectangles) {
        for (double value : {double(rectangle.left), double(rectangle.top), double(rectangle.right - rectangle.left),
                             double(rectangle.bottom - rectangle.top)}) {
          ::SafeArrayPutElement(array, &at, &value);
          ++at;
        }
      }
      *result = array;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** result) override {
    if (result == nullptr) return E_POINTER;
    *result = owner_;
    owner_->AddRef();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetText(int max_length, BSTR* result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (max_length < -1) return E_INVALIDARG;
    return Guarded(owner_->memo(), [&](AutomatedMemo& memo) -> HRESULT {
      // -1 asks for the whole text but is held to kTextLimit, as is a larger number: 5,000,000
      // becomes 1,048,576. A client wanting more has to move the range on and ask again. The limit
      // goes to Bytes, ahead of the conversion, rather than cutting a finished string.
      const int limit = max_length < 0 ? MemoAutomation::kTextLimit : std::min(max_length, MemoAutomation::kTextLimit);
      const std::wstring text = ToScreenTextWithLineEnds(memo.viewport().units().Bytes(range_, static_cast<uint64_t>(limit)));
      *result = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      return *result != nullptr ? S_OK : E_OUTOFMEMORY;
    });
  }

  HRESULT STDMETHODCALLTYPE Move(uia::TextUnit unit, int count, int* result) override {
    if (result == nullptr) return E_POINTER;
    // MoveRange changes `range_` itself and returns the units moved; from that count a client
    // notices an end of the text.
    return Guarded(owner_->memo(), [&](AutomatedMemo& memo) {
      *result = ClampedCount(memo.viewport().units().MoveRange(range_, UnitOf(unit), count));
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(uia::TextPatternRangeEndpoint endpoint, uia::TextUnit unit, int count, int* result) override {
    if (result == nullptr) return E_POINTER;
    return Guarded(owner_->memo(), [&](AutomatedMemo& memo) {
      *result = ClampedCount(memo.viewport().units().MoveEndpoint(range_, endpoint == uia::TextPatternRangeEndpoint_End, UnitOf(unit), count));
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE MoveEndpointByRange(uia::TextPatternRangeEndpoint endpoint, uia::ITextRangeProvider* other,
                                                uia::TextPatternRangeEndpoint other_endpoint) override {
    const MemoTextRange* const target = Ours(other);
    if (target == nullptr || target->owner_ != owner_) return E_INVALIDARG;
    // A copy, taken before `range_` is written: `other` may be this very range.
    const Position to = target->End(other_endpoint);
    if (endpoint == uia::TextPatternRangeEndpoint_Start) {
      range_.start = to;
      // An end left before the new start is pulled along, so that the range does not turn inside
      // out: columns 2 to 5 with the start moved to 9 become the empty range at 9. The other
      // branch mirrors this: the end moved to 1 gives the empty range at 1.
      if (range_.end < to) range_.end = to;
    } else {
      range_.end = to;
      if (to < range_.start) range_.start = to;
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Select() override {
    return Guarded(owner_->memo(), [&](AutomatedMemo& memo) {
      memo.Select(memo.viewport().units().Clamp(range_));
      return S_OK;
    });
  }
  // One selection only.
  HRESULT STDMETHODCALLTYPE AddToSelection() override { return static_cast<HRESULT>(UIA_E_INVALIDOPERATION); }
  HRESULT STDMETHODCALLTYPE RemoveFromSelection() override { return static_cast<HRESULT>(UIA_E_INVALIDOPERATION); }

  HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL align_to_top) override {
    return Guarded(owner_->memo(), [&](AutomatedMemo& memo) {
      memo.ScrollIntoView(memo.viewport().units().Clamp(range_), align_to_top != FALSE);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** result) override {
    if (result == nullptr) return E_POINTER;
    *result = ::SafeArrayCreateVector(VT_UNKNOWN, 0, 0);
    return *result != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  friend class morvane::ComReferences;
  ~MemoTextRange() { owner_->Release(); }

  Position End(uia::TextPatternRangeEndpoint endpoint) const {
    return endpoint == uia::TextPatternRangeEndpoint_Start ? range_.start : range_.end;
  }

  // Finds out whether a client's range is one of this module's before its private members are
  // read. An object that does not know the id yields null, as does a null argument.
  static MemoTextRange* Ours(uia::ITextRangeProvider* range) {
    if (range == nullptr) return nullptr;
    void* ours = nullptr;
    if (FAILED(range->QueryInterface(kMemoTextRangeId, &ours)) || ours == nullptr) return nullptr;
    // QueryInterface stored an ITextRangeProvider pointer, so the void pointer has to go back
    // through that type before the downcast.
    auto* const found = static_cast<MemoTextRange*>(static_cast<uia::ITextRangeProvider*>(ours));
    found->Release();  // the caller holds `range`, which keeps it
    return found;
  }

  MemoAutomation* owner_;
  TextRange range_;
  ComReferences references_;
};

// Storing an interface pointer in a VT_UNKNOWN array adds a reference, so the one from NewRange is
// released afterwards and the array is left as owner: destroying it lets the ranges go. `result`
// is set once the array is filled.
HRESULT RangeArray(MemoAutomation& owner, const std::vector<TextRange>& ranges, SAFEARRAY** result) {
  SAFEARRAY* const array = ::SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(ranges.size()));
  if (array == nullptr) return E_OUTOFMEMORY;
  for (LONG at = 0; at < static_cast<LONG>(ranges.size()); ++at) {
    uia::ITextRangeProvider* const range = owner.NewRange(ranges[static_cast<size_t>(at)]);
    ::SafeArrayPutElement(array, &at, static_cast<IUnknown*>(range));  // which holds its own reference
    range->Release();
  }
  *result = array;
  return S_OK;
}

}  // namespace

// The new range carries one reference, which belongs to the taker: a client through an out
// parameter, or RangeArray, which gives it back.
uia::ITextRangeProvider* MemoAutomation::NewRange(const TextRange& range) { return new MemoTextRange(this, range); }

HRESULT MemoAutomation::QueryInterface(REFIID id, void** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  // IUnknown is answered from one fixed base of the two, because COM clients compare that pointer
  // to tell whether two interfaces are the same object.
  if (id == IID_IUnknown || id == IID_IRawElementProviderSimple) {
    *result = static_cast<IRawElementProviderSimple*>(this);
  } else if (id == uia::kTextProviderId || id == uia::kTextProvider2Id) {
    *result = static_cast<uia::ITextProvider2*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG MemoAutomation::AddRef() { return references_.Add(); }

ULONG MemoAutomation::Release() { return references_.Release(this); }

// Served on the memo's own thread: UI Automation brings every call there.
HRESULT MemoAutomation::get_ProviderOptions(ProviderOptions* result) {
  if (result == nullptr) return E_POINTER;
  *result = ProviderOptions_ServerSideProvider;
  return S_OK;
}

HRESULT MemoAutomation::GetPatternProvider(PATTERNID pattern, IUnknown** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (memo_ == nullptr) return static_cast<HRESULT>(UIA_E_ELEMENTNOTAVAILABLE);
  // Another pattern is no error: the call succeeds with null, meaning the memo does not offer it.
  if (pattern == UIA_TextPatternId || pattern == UIA_TextPattern2Id) {
    *result = static_cast<uia::ITextProvider2*>(this);
    AddRef();
  }
  return S_OK;
}

HRESULT MemoAutomation::GetPropertyValue(PROPERTYID property, VARIANT* result) {
  if (result == nullptr) return E_POINTER;
  ::VariantInit(result);
  return Guarded(memo_, [&](AutomatedMemo& memo) -> HRESULT {
    const auto set_bool = [&](bool value) {
      result->vt = VT_BOOL;
      result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    };
    switch (property) {
      case UIA_ControlTypePropertyId:
        result->vt = VT_I4;
        result->lVal = uia::kDocumentControlType;
        break;
      // The designed name a reader calls the memo by is its window text.
      case UIA_NamePropertyId: return SetWindowString(result, memo.hwnd(), &::GetWindowTextW);
      case UIA_ClassNamePropertyId: return SetWindowString(result, memo.hwnd(), &::GetClassNameW);
      case UIA_IsKeyboardFocusablePropertyId: set_bool(true); break;
      // GetFocus knows the calling thread's focus only, so the comparison depends on running on
      // the memo's thread.
      case UIA_HasKeyboardFocusPropertyId: set_bool(::GetFocus() == memo.hwnd()); break;
      case UIA_IsTextPatternAvailablePropertyId:
      case UIA_IsTextPattern2AvailablePropertyId: set_bool(true); break;
      default: break;  // left to the window's own provider
    }
    return S_OK;
  });
}

HRESULT MemoAutomation::get_HostRawElementProvider(IRawElementProviderSimple** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (memo_ == nullptr) return static_cast<HRESULT>(UIA_E_ELEMENTNOTAVAILABLE);
  return ::UiaHostProviderFromHwnd(memo_->hwnd(), result);
}

HRESULT MemoAutomation::GetSelection(SAFEARRAY** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  // The braces make a list of one, so the array holds a range even when nothing is selected.
  return Guarded(memo_, [&](AutomatedMemo& memo) { return RangeArray(*this, {memo.viewport().Selection()}, result); });
}

// A range a row: the part of each line in view.
HRESULT MemoAutomation::GetVisibleRanges(SAFEARRAY** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  return Guarded(memo_, [&](AutomatedMemo& memo) {
    const MemoViewport& view = memo.viewport();
    std::vector<TextRange> rows;
    for (int64_t line = view.first_line(); line < view.EndOfView(); ++line) {
      const int64_t length = view.units().LineLength(line);
      // Both ends are held to the line's length. With columns 10 to 90 in view, a line of 200
      // gives 10 to 90, one of 50 gives 10 to 50, and one of 5 gives the empty range at 5, so a
      // row scrolled out sideways keeps its entry.
      rows.push_back({{line, std::min(view.first_column(), length)}, {line, std::min(view.first_column() + view.VisibleColumns(), length)}});
    }
    return RangeArray(*this, rows, result);
  });
}

HRESULT MemoAutomation::RangeFromChild(IRawElementProviderSimple*, uia::ITextRangeProvider** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  return E_INVALIDARG;  // a memo has no children
}

HRESULT MemoAutomation::RangeFromPoint(uia::UiaPoint point, uia::ITextRangeProvider** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  return Guarded(memo_, [&](AutomatedMemo& memo) {
    // UI Automation gives screen pixels as doubles; the viewport takes whole pixels counted from
    // the window's corner. The resulting range is empty, as a point marks a place and not a
    // stretch of text.
    POINT at{static_cast<LONG>(point.x), static_cast<LONG>(point.y)};
    ::ScreenToClient(memo.hwnd(), &at);
    const Position position = memo.viewport().PositionAt({at.x, at.y});
    *result = NewRange({position, position});
    return S_OK;
  });
}

HRESULT MemoAutomation::get_DocumentRange(uia::ITextRangeProvider** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  // The end is fixed at the moment of asking: text appended later lies outside this range until a
  // client moves it or asks anew.
  return Guarded(memo_, [&](AutomatedMemo& memo) {
    *result = NewRange(memo.viewport().units().Document());
    return S_OK;
  });
}

HRESULT MemoAutomation::get_SupportedTextSelection(uia::SupportedTextSelection* result) {
  if (result == nullptr) return E_POINTER;
  *result = uia::SupportedTextSelection_Single;
  return S_OK;
}

HRESULT MemoAutomation::RangeFromAnnotation(IRawElementProviderSimple*, uia::ITextRangeProvider** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  return E_INVALIDARG;  // a memo has no annotations
}

HRESULT MemoAutomation::GetCaretRange(BOOL* is_active, uia::ITextRangeProvider** result) {
  if (is_active == nullptr || result == nullptr) return E_POINTER;
  *result = nullptr;
  return Guarded(memo_, [&](AutomatedMemo& memo) {
    *is_active = ::GetFocus() == memo.hwnd() ? TRUE : FALSE;
    // The caret's place is reported without the focus too; `is_active` tells the two cases apart.
    const Position caret = memo.viewport().caret().caret();
    *result = NewRange({caret, caret});
    return S_OK;
  });
}

}  // namespace morvane
