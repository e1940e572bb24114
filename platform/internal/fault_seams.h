// SPDX-License-Identifier: MIT
#pragma once

// The fault tests' seams (platform_testing.h), as the platform files
// consult them: each throws the injected failure's IoError, or does nothing
// where no test injects one. Unset, a seam costs one acquire load of a
// flag (an ordinary load on x86) on the path it guards.

#include <atomic>
#include <functional>
#include <string_view>
#include <utility>

#include "failure.h"
#include "platform_testing.h"

namespace morvane {

// A test's fault for one kind of system call, given the call's arguments.
template <class... Arguments>
class FaultSeam {
 public:
  // Set before the calls it affects are made (a test sets it, then runs).
  void Set(std::function<int(Arguments...)> fault) {
    fault_ = std::move(fault);
    set_.store(static_cast<bool>(fault_), std::memory_order_release);
  }
  void FailIfInjected(Arguments... arguments) const {
    if (!set_.load(std::memory_order_acquire)) [[likely]] return;
    if (const int error = fault_(arguments...); error != 0) throw IoError(error);
  }

 private:
  std::atomic<bool> set_{false};
  std::function<int(Arguments...)> fault_;
};

// Before every file write, with its bytes.
extern FaultSeam<std::string_view> g_write_fault;
// Before every read of a directory entry.
extern FaultSeam<> g_directory_read_fault;
// Before every flush, with what is flushed.
extern FaultSeam<FlushPoint, std::string_view> g_flush_fault;
// Before every read of a scratch file.
extern FaultSeam<> g_scratch_read_fault;
// Before every write of a scratch file.
extern FaultSeam<> g_scratch_write_fault;

}  // namespace morvane
