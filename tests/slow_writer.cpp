// SPDX-License-Identifier: MIT
// Writes an ".aqi" file as a logger does, for the batch tool's watch test
// under Wine: opened without sharing write access, a header and a record
// written, then, with the file still open until the file RELEASE appears
// (at most a minute), one more record.
// Usage: slow_writer FILE RELEASE

#include <windows.h>

#include <string_view>

namespace {

bool Write(HANDLE file, std::string_view bytes) {
  DWORD written = 0;
  return ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const HANDLE file = ::CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  if (!Write(file, "h\r1,1,1\r")) return 1;
  for (int i = 0; i < 1200 && ::GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES; ++i) ::Sleep(50);
  if (!Write(file, "2,2,2\r")) return 1;
  return ::CloseHandle(file) ? 0 : 1;
}
