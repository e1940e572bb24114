// SPDX-License-Identifier: MIT
// Writes ".aqi" files as Windows programs do, for the batch tool's watch
// test under Wine.
// Usage: slow_writer [--sharing] FILE RELEASE
//          as a logger: FILE opened without sharing write access (with
//          --sharing: sharing it, as C's fopen does), a header and a record
//          written, then, with the file still open until the file RELEASE
//          appears (at most a minute), one more record
//        slow_writer --open-and-close FILE
//          FILE opened for appending, as a second writer, and closed
//        slow_writer --quick PREFIX COUNT
//          COUNT files PREFIX1.aqi ... one after another, each written in
//          three pieces and closed at once
//        slow_writer --rewrite FILE COUNT
//          FILE written COUNT times over, as --quick writes each file
//        slow_writer --copy SOURCE PREFIX COUNT
//          COUNT copies of SOURCE made by CopyFileW as PREFIX1.aqi ...

#include <windows.h>

#include <string>
#include <string_view>

namespace {

bool Write(HANDLE file, std::string_view bytes) {
  DWORD written = 0;
  return ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

HANDLE CreateForWriting(const wchar_t* name, DWORD share = FILE_SHARE_READ) {
  return ::CreateFileW(name, GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int WriteSlowly(const wchar_t* name, const wchar_t* release, DWORD share) {
  const HANDLE file = CreateForWriting(name, share);
  if (file == INVALID_HANDLE_VALUE) return 1;
  if (!Write(file, "h\r1,1,1\r")) return 1;
  for (int i = 0; i < 1200 && ::GetFileAttributesW(release) == INVALID_FILE_ATTRIBUTES; ++i) ::Sleep(50);
  if (!Write(file, "2,2,2\r")) return 1;
  return ::CloseHandle(file) ? 0 : 1;
}

// `name_of(i)`: the name of the ith file written.
template <class NameOf>
int WriteQuickly(NameOf name_of, int count) {
  for (int i = 1; i <= count; ++i) {
    const HANDLE file = CreateForWriting(name_of(i).c_str());
    if (file == INVALID_HANDLE_VALUE) return 1;
    const bool written = Write(file, "h\r") && Write(file, std::to_string(i) + ",1,1\r") && Write(file, "2,2,2\r");
    if (!::CloseHandle(file) || !written) return 1;
  }
  return 0;
}

int Copy(const wchar_t* source, const std::wstring& prefix, int count) {
  for (int i = 1; i <= count; ++i) {
    if (!::CopyFileW(source, (prefix + std::to_wstring(i) + L".aqi").c_str(), FALSE)) return 1;
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring_view(argv[1]) == L"--sharing") {
    return WriteSlowly(argv[2], argv[3], FILE_SHARE_READ | FILE_SHARE_WRITE);
  }
  if (argc == 3 && std::wstring_view(argv[1]) == L"--open-and-close") {
    const HANDLE file = ::CreateFileW(argv[2], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE && ::CloseHandle(file) ? 0 : 1;
  }
  if (argc == 4 && std::wstring_view(argv[1]) == L"--quick") {
    const std::wstring prefix = argv[2];
    return WriteQuickly([&](int i) { return prefix + std::to_wstring(i) + L".aqi"; }, _wtoi(argv[3]));
  }
  if (argc == 4 && std::wstring_view(argv[1]) == L"--rewrite") {
    const std::wstring name = argv[2];
    return WriteQuickly([&](int) { return name; }, _wtoi(argv[3]));
  }
  if (argc == 5 && std::wstring_view(argv[1]) == L"--copy") return Copy(argv[2], argv[3], _wtoi(argv[4]));
  if (argc == 3 && !std::wstring_view(argv[1]).starts_with(L"--")) return WriteSlowly(argv[1], argv[2], FILE_SHARE_READ);
  return 2;
}
