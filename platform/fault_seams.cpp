// SPDX-License-Identifier: MIT
#include "fault_seams.h"

#include <functional>
#include <utility>

#include "failure.h"

namespace morvane {

namespace {

std::function<int(std::string_view)> g_write_fault;
std::function<int()> g_directory_read_fault;
std::function<int(FlushPoint, std::string_view)> g_flush_fault;
std::function<int()> g_scratch_read_fault;

}  // namespace

void SetWriteFaultForTesting(std::function<int(std::string_view)> fault) { g_write_fault = std::move(fault); }
void SetDirectoryReadFaultForTesting(std::function<int()> fault) { g_directory_read_fault = std::move(fault); }
void SetFlushFaultForTesting(std::function<int(FlushPoint, std::string_view)> fault) { g_flush_fault = std::move(fault); }

void SetScratchReadFaultForTesting(std::function<int()> fault) { g_scratch_read_fault = std::move(fault); }

void FailIfWriteFaultInjected(std::string_view bytes) {
  if (g_write_fault) {
    if (const int error = g_write_fault(bytes); error != 0) throw IoError(error);
  }
}

void FailIfScratchReadFaultInjected() {
  if (g_scratch_read_fault) {
    if (const int error = g_scratch_read_fault(); error != 0) throw IoError(error);
  }
}

int InjectedDirectoryReadFault() { return g_directory_read_fault ? g_directory_read_fault() : 0; }

void FailIfFlushFaultInjected(FlushPoint point, std::string_view flushed) {
  if (g_flush_fault) {
    if (const int error = g_flush_fault(point, flushed); error != 0) throw IoError(error);
  }
}

}  // namespace morvane
