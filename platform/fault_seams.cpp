// SPDX-License-Identifier: MIT
#include "fault_seams.h"

#include <utility>

namespace morvane {

// The template arguments match the parameters of the function its setter below takes:
// int(std::string_view) here, int() where the list is empty.
FaultSeam<std::string_view> g_write_fault;
FaultSeam<> g_directory_read_fault;
FaultSeam<FlushPoint, std::string_view> g_flush_fault;
FaultSeam<> g_scratch_read_fault;
FaultSeam<> g_scratch_write_fault;

// The function comes by value and is moved into the seam, so a caller passing an lvalue keeps its
// own copy.
void SetWriteFaultForTesting(std::function<int(std::string_view)> fault) { g_write_fault.Set(std::move(fault)); }
void SetDirectoryReadFaultForTesting(std::function<int()> fault) { g_directory_read_fault.Set(std::move(fault)); }
void SetFlushFaultForTesting(std::function<int(FlushPoint, std::string_view)> fault) {
  g_flush_fault.Set(std::move(fault));
}
void SetScratchReadFaultForTesting(std::function<int()> fault) { g_scratch_read_fault.Set(std::move(fault)); }
void SetScratchWriteFaultForTesting(std::function<int()> fault) { g_scratch_write_fault.Set(std::move(fault)); }

}  // namespace morvane
