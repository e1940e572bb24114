// SPDX-License-Identifier: MIT
#include "address_opener.h"

#include <shellapi.h>

#include "screen_text.h"

namespace morvane {

namespace {
// Hands an address to the shell's "open" verb, or to a replacement held in one function-local
// static, made at first use; while that is empty, as it is at first, the shell is called.
ShellOpenFunction& ReplacedOpener() {
  static ShellOpenFunction opener;
  return opener;
}
}  // namespace

void OpenAddress(HWND owner, const std::string& address) {
  const std::wstring target = WideFromUtf8(address);
  if (ReplacedOpener()) {
    ReplacedOpener()(owner, L"open", target, SW_SHOWMAXIMIZED);
    return;
  }
  ::ShellExecuteW(owner, L"open", target.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void SetAddressOpenerForTesting(ShellOpenFunction opener) { ReplacedOpener() = std::move(opener); }

}  // namespace morvane
