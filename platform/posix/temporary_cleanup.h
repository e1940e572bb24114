// SPDX-License-Identifier: MIT
#pragma once

// The hidden names of outputs not yet in place, and the signals that end
// the process: an ending signal removes every such name on its way out.

#include <signal.h>

#include <string>

namespace morvane {

// Once per process, before the first output: an interrupted run removes its
// named temporary files, and a file-size limit makes a write fail with EFBIG
// ("Disk full") instead of killing the process without a word. A signal the
// process ignores or handles itself is left as it is.
void PrepareProcessForOutputs();

// Readable once an end was asked for (EndInOrderWhenAsked): a watch that
// waits polls it; -1 where nothing asks to end in order.
int EndRequestDescriptor();

// A fresh hidden name for this process.
std::string NextTemporaryName();

// The span in which a thread makes a hidden entry and lists its name. The
// ending signals are held back on the thread meanwhile, so that the cleanup
// never runs on a thread that is inside it.
class NamingSection {
 public:
  NamingSection();
  NamingSection(const NamingSection&) = delete;
  NamingSection& operator=(const NamingSection&) = delete;
  ~NamingSection();

 private:
  sigset_t held_;
};

struct TemporarySlot;

// A hidden name that stands for a file for the moment; if a signal ends the
// process meanwhile, the file of that name is removed on the way out.
class TemporaryName {
 public:
  TemporaryName() = default;
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName() { Clear(); }

  void Set(int directory, std::string name);
  void Clear();  // the name no longer stands for a file
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  TemporarySlot* slot_ = nullptr;
};

}  // namespace morvane
