// SPDX-License-Identifier: MIT
#include "address_opener.h"

#include <shellapi.h>

#include "error_box.h"
#include "maker.h"
#include "reader_notice.h"
#include "screen_text.h"
#include "system_errors.h"

namespace morvane {

namespace {

ShellOpenFunction& ReplacedOpener() {
  static ShellOpenFunction opener;
  return opener;
}

// The shell's opening of the address: the system's error code.
DWORD ShellOpen(HWND owner, const std::wstring& operation, const std::wstring& address, int show_command) {
  SHELLEXECUTEINFOW open{};
  open.cbSize = sizeof open;
  // The failure is told in the program's own box, once, not in the
  // shell's; the call returns once the shell has handed the address on.
  open.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  open.hwnd = owner;
  open.lpVerb = operation.c_str();
  open.lpFile = address.c_str();
  open.nShow = show_command;
  return ::ShellExecuteExW(&open) ? ERROR_SUCCESS : ::GetLastError();
}

}  // namespace

void OpenAddress(HWND owner, const std::string& address) {
  NotifyReaders(owner, maker::OpeningPhrase(address));
  const std::wstring target = WideFromUtf8(address);
  const DWORD error = ReplacedOpener() ? ReplacedOpener()(owner, L"open", target, SW_SHOWMAXIMIZED)
                                       : ShellOpen(owner, L"open", target, SW_SHOWMAXIMIZED);
  if (error != ERROR_SUCCESS) ShowErrorBox(owner, maker::CannotOpenText(address, SystemErrorText(static_cast<int>(error))));
}

void SetAddressOpenerForTesting(ShellOpenFunction opener) { ReplacedOpener() = std::move(opener); }

}  // namespace morvane
