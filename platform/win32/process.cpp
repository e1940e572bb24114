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
std::atomic<bool> g_end_requested{false};

// The completion ports of the watches that wait, woken by a request.
std::mutex g_ports_lock;
std::vector<HANDLE> g_ports_to_wake;

// Ends the process there, but never halfway through putting a file in
// place; the file being written goes with its handle.
[[noreturn]] void EndWithoutOrder() {
  FilePlacing().lock();  // held until the process is gone
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(g_interrupted_status.load()));
  for (;;) ::Sleep(INFINITE);
}

// The system ends the process once the handler of the console's closing,
// of logoff or of shutdown returns, and at the latest 5 s after the event:
// the handler waits a little less for the program to end in order.
constexpr DWORD kOrderlyEndMilliseconds = 4000;

// Runs on a thread of its own for each event. The first asks the program
// to end in order; a second one ends it at once.
BOOL WINAPI EndInOrder(DWORD event) {
  if (g_end_requested.exchange(true)) EndWithoutOrder();
  {
    const std::lock_guard<std::mutex> held(g_ports_lock);
    for (const HANDLE port : g_ports_to_wake) ::PostQueuedCompletionStatus(port, 0, kEndRequestedKey, nullptr);
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;  // the program goes on to its end
  ::Sleep(kOrderlyEndMilliseconds);
  EndWithoutOrder();
}
}  // namespace

void WakeWhenEndRequested(HANDLE port) {
  const std::lock_guard<std::mutex> held(g_ports_lock);
  g_ports_to_wake.push_back(port);
  if (g_end_requested.load()) ::PostQueuedCompletionStatus(port, 0, kEndRequestedKey, nullptr);
}

void NoLongerWakeWhenEndRequested(HANDLE port) {
  const std::lock_guard<std::mutex> held(g_ports_lock);
  std::erase(g_ports_to_wake, port);
}

void EndInOrderWhenAsked(int interrupted_status) {
  g_interrupted_status.store(interrupted_status);
  if (!::SetConsoleCtrlHandler(EndInOrder, TRUE)) ThrowLastIoError();
}

bool EndIsRequested() { return g_end_requested.load(std::memory_order_relaxed); }

void ThrowIfEndRequested() {
  if (EndIsRequested()) throw EndRequested();
}

int RequestedEndStatus() { return g_interrupted_status.load(); }

void EndAsRequested() {}  // the status is the whole end there

void EndWithSuccessWhenAskedToTerminate() {}  // no SIGTERM here

}  // namespace morvane
