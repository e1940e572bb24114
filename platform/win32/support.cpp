// SPDX-License-Identifier: MIT
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

#include "fault_seams.h"
#include "failure.h"
#include "support.h"
#include "system_errors.h"

namespace morvane {

std::wstring WideFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view wide, UINT code_page) {
  if (wide.empty()) return {};
  std::wstring single;
  if (code_page != CP_UTF8) {
    // A character made of a surrogate pair (an emoji, say) is one character
    // the code page lacks: one "?", not one for each half.
    single.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
      const bool pair = i + 1 < wide.size() && IS_HIGH_SURROGATE(wide[i]) && IS_LOW_SURROGATE(wide[i + 1]);
      single += pair ? L'\uFFFD' : wide[i];
      if (pair) ++i;
    }
    wide = single;
  }
  // In the ANSI code page, a character without a byte of its own becomes
  // "?" rather than a look-alike.
  const DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = code_page == CP_UTF8 ? nullptr : "?";
  const int length = ::WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           fallback, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), narrow.data(), length, fallback,
                        nullptr);
  return narrow;
}

void WriteAll(HANDLE file, std::string_view bytes) {
  FailIfWriteFaultInjected(bytes);
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), piece, &written, nullptr)) ThrowLastIoError();
    bytes.remove_prefix(written);
  }
}

std::wstring ExtendedForm(const std::wstring& full_path) {
  if (full_path.starts_with(L"\\\\?\\")) return full_path;
  if (full_path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full_path.substr(2);  // \\server\share\...
  return L"\\\\?\\" + full_path;
}

std::wstring ExtendedPath(const Folder& folder, std::wstring_view name) {
  std::wstring path = WideFromUtf8(folder.system_path());
  if (name.empty()) return path;
  if (!path.ends_with(L'\\')) path += L'\\';
  path += name;
  return path;
}

std::string Utf8(std::wstring_view wide) { return Narrow(wide, CP_UTF8); }

std::wstring ExtendedPath(const Folder& folder, const std::string& disk_name) {
  return ExtendedPath(folder, std::wstring_view(WideFromUtf8(disk_name)));
}

}  // namespace morvane
