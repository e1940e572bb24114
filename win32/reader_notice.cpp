// SPDX-License-Identifier: MIT
#include "reader_notice.h"

#include "automation_interfaces.h"

#include <chrono>
#include <utility>

#include "screen_text.h"

namespace morvane {

namespace {

// From Windows' UIAutomationCoreApi.h, which mingw-w64 lacks.
constexpr int kNotificationKindOther = 4;
constexpr int kNotificationProcessingAll = 2;
using RaiseNotificationEvent = HRESULT(WINAPI*)(IRawElementProviderSimple* provider, int kind, int processing,
                                                BSTR display_string, BSTR activity_id);

// Named for what the window does, so that a reader may treat the program's
// notifications apart from others.
constexpr wchar_t kActivity[] = L"Morvane.Progress";

std::function<void(const ReaderNotification&)>& ReplacedRaise() {
  static std::function<void(const ReaderNotification&)> raise;
  return raise;
}

// Looked up once: only Windows 10 version 1709 and later have it.
RaiseNotificationEvent SystemRaise() {
  static const RaiseNotificationEvent raise = [] {
    const HMODULE automation = ::GetModuleHandleW(L"uiautomationcore.dll");
    return automation == nullptr ? nullptr
                                 : reinterpret_cast<RaiseNotificationEvent>(
                                       reinterpret_cast<void*>(::GetProcAddress(automation, "UiaRaiseNotificationEvent")));
  }();
  return raise;
}

}  // namespace

void NotifyReaders(HWND window, const std::string& text) {
  const ReaderNotification notification{window, kNotificationKindOther, kNotificationProcessingAll,
                                        ToScreenText(text), kActivity};
  if (ReplacedRaise()) return ReplacedRaise()(notification);
  const RaiseNotificationEvent raise = SystemRaise();
  if (raise == nullptr || !::UiaClientsAreListening()) return;
  IRawElementProviderSimple* provider = nullptr;
  if (FAILED(::UiaHostProviderFromHwnd(window, &provider)) || provider == nullptr) return;
  BSTR display = ::SysAllocStringLen(notification.text.data(), static_cast<UINT>(notification.text.size()));
  BSTR activity = ::SysAllocString(kActivity);
  raise(provider, notification.kind, notification.processing, display, activity);
  ::SysFreeString(activity);
  ::SysFreeString(display);
  provider->Release();
}

namespace {
// Finer than the system's tick count, which may lag by a tick and so bring
// the next phrases early.
int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void ReaderNotice::Tell(const std::string& text) {
  if (const std::optional<int64_t> due = phrases_.Tell(text, NowMilliseconds())) {
    ::SetTimer(window_, kReaderPhrasesTimer, static_cast<UINT>(*due), nullptr);
  }
}

bool ReaderNotice::OnTimer(UINT_PTR timer) {
  if (timer != kReaderPhrasesTimer) return false;
  ::KillTimer(window_, kReaderPhrasesTimer);
  NotifyReaders(window_, phrases_.TakeDue(NowMilliseconds()));
  return true;
}

void SetReaderNotificationForTesting(std::function<void(const ReaderNotification&)> raise) {
  ReplacedRaise() = std::move(raise);
}

}  // namespace morvane
