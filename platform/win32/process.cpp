// SPDX-License-Identifier: MIT
// The process on Windows: its arguments, threads, processors, handles, and
// its end.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <bit>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "failure.h"
#include "platform_testing.h"
#include "process.h"
#include "support.h"
#include "system_errors.h"

namespace morvane {

void WriteToStandardStream(bool error_stream, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(error_stream ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) throw IoError(ERROR_INVALID_HANDLE);
  WriteAll(handle, text);
}

void EndProcessNow(int status) { ::ExitProcess(static_cast<UINT>(status)); }

void SetSignalCleanupHookForTesting(void (*)()) {}  // no signals end the process there

// A Windows program's standard handles are not where its files open.
ClosedStandardStreams EnsureStandardStreamsOpen() { return {}; }

void UseSmallThreadStacks() {}  // threads get 1 MiB there by default

bool HasRoomForMemory(size_t bytes) {
  void* const room = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  if (room == nullptr) return false;
  ::VirtualFree(room, 0, MEM_RELEASE);
  return true;
}

unsigned UsableProcessorCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) return 1;
  return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
}

size_t OpenFileLimit() { return size_t{1} << 16; }  // handles, not a small table of descriptors
void AllowMostOpenFiles() {}

std::vector<std::string> CommandLineArguments(int, char**) {
  int count = 0;
  const std::unique_ptr<LPWSTR, HLOCAL (*)(HLOCAL)> arguments(::CommandLineToArgvW(::GetCommandLineW(), &count),
                                                                ::LocalFree);
  std::vector<std::string> result;
  for (int i = 1; arguments && i < count; ++i) result.push_back(Utf8(arguments.get()[i]));
  return result;
}

namespace {
std::atomic<int> g_interrupted_status{1};

// Ctrl+C, Ctrl+Break, the console's closing, logoff, shutdown: the process
// ends there, but never halfway through putting a file in place; the file
// being written goes with its handle.
BOOL WINAPI EndOnInterrupt(DWORD) {
  FilePlacing().lock();  // held until the process is gone
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(g_interrupted_status.load()));
  return TRUE;
}
}  // namespace

void EndOnConsoleInterrupt(int exit_status) {
  g_interrupted_status.store(exit_status);
  if (!::SetConsoleCtrlHandler(EndOnInterrupt, TRUE)) ThrowLastIoError();
}

void EndWithSuccessWhenAskedToTerminate() {}  // no SIGTERM here

}  // namespace morvane
