// SPDX-License-Identifier: MIT
// Interrupts a console program the way Windows does, for the batch tool's
// tests under Wine: starts it in this console and, once it has begun an
// output (a ".morvane.*" file in the current folder) or, with --after, once
// the file FILE is there, either sends Ctrl+C to the console or ends the
// program with TerminateProcess. Prints the program's exit status.
// With --report, the program's standard output goes into REPORT.
// Usage: console_interrupt ctrl-c|ctrl-break|terminate [--after FILE] [--report REPORT] PROGRAM.exe [ARGUMENT]...

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

bool Exists(const wchar_t* pattern) {
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileW(pattern, &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring action = argv[1];
  int program = 2;
  const wchar_t* awaited = L".morvane.*";
  const wchar_t* report = L"NUL";
  for (; program + 1 < argc && std::wstring_view(argv[program]).starts_with(L"--"); program += 2) {
    if (std::wstring_view(argv[program]) == L"--after") {
      awaited = argv[program + 1];
    } else if (std::wstring_view(argv[program]) == L"--report") {
      report = argv[program + 1];
    } else {
      return 2;
    }
  }
  if (program >= argc) return 2;
  // Under Wine without a terminal there is no console to send Ctrl+C to:
  // a new one serves, which the program shares.
  const bool console_event = action == L"ctrl-c" || action == L"ctrl-break";
  if (console_event && ::GetConsoleWindow() == nullptr) {
    ::FreeConsole();
    if (!::AllocConsole()) {
      std::printf("no console: error %lu\n", ::GetLastError());
      return 2;
    }
  }
  // This helper goes on after Ctrl+C; a handler, unlike ignoring Ctrl+C, is
  // not passed on to the program.
  ::SetConsoleCtrlHandler(+[](DWORD) -> BOOL { return TRUE; }, TRUE);
  std::wstring command = L"\"" + std::wstring(argv[program]) + L"\"";
  for (int i = program + 1; i < argc; ++i) command += L" \"" + std::wstring(argv[i]) + L"\"";
  // Its report goes nowhere, or into the file --report names: a console
  // made here may not take it.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE nowhere = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherited, OPEN_EXISTING, 0, nullptr);
  const HANDLE reported = ::CreateFileW(report, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                        CREATE_ALWAYS, 0, nullptr);
  if (reported == INVALID_HANDLE_VALUE) {
    std::printf("cannot make the report's file: error %lu\n", ::GetLastError());
    return 2;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdError = nowhere;
  startup.hStdOutput = reported;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::printf("cannot start the program: error %lu\n", ::GetLastError());
    return 2;
  }
  // Up to 30 s for the output (or the file awaited) to appear: the program
  // is interrupted as it writes, or just past that file.
  for (int i = 0; i < 600 && !Exists(awaited); ++i) ::Sleep(50);
  if (console_event) {
    if (!::GenerateConsoleCtrlEvent(action == L"ctrl-c" ? CTRL_C_EVENT : CTRL_BREAK_EVENT, 0)) {
      std::printf("cannot send the console's event: error %lu\n", ::GetLastError());
      ::TerminateProcess(process.hProcess, 99);
      return 2;
    }
  } else {
    ::TerminateProcess(process.hProcess, 1);
  }
  if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    std::printf("the program did not end\n");
    ::TerminateProcess(process.hProcess, 99);
    return 2;
  }
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  std::printf("exit %lu\n", status);
  return 0;
}
