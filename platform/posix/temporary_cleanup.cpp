// SPDX-License-Identifier: MIT
#include "temporary_cleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform_testing.h"
#include "system_errors.h"
#include "process.h"
#include "temporary_names.h"

namespace morvane {

// A hidden name's place in the list of TemporaryNames.
struct TemporarySlot {
  enum : int { kFree, kClaimed, kNamed };
  static constexpr size_t kNameSize = 48;  // ".morvane." + pid + "-" + counter fits with room

  std::atomic<int> state{kClaimed};
  int directory = -1;  // the folder's descriptor, open while the name is
  char name[kNameSize] = {};
  TemporarySlot* next = nullptr;  // set once, before the slot is published
};

namespace {

// The hidden names that exist for the moment, so that an interrupted
// process can remove them on its way out, however many there are. Signal
// handlers may only read plain memory: the names live in slots of a list
// that only ever grows (a slot is reused, never freed), so a handler can
// walk it at any moment.
class TemporaryNames {
 public:
  using Slot = TemporarySlot;
  static constexpr int kFree = Slot::kFree;
  static constexpr int kClaimed = Slot::kClaimed;
  static constexpr int kNamed = Slot::kNamed;
  static constexpr size_t kNameSize = Slot::kNameSize;

  // Claims a slot for `name` in the folder `directory`; the name must be
  // shorter than kNameSize.
  Slot* Add(int directory, const std::string& name) {
    Slot* slot = ClaimFreeSlot();
    if (slot == nullptr) {
      slot = new Slot;  // stays for the rest of the process, reachable from head_
      slot->next = head_.load();
      while (!head_.compare_exchange_weak(slot->next, slot)) {
      }
    }
    slot->directory = directory;
    std::memcpy(slot->name, name.c_str(), std::min(name.size() + 1, kNameSize));
    slot->name[kNameSize - 1] = '\0';
    slot->state.store(kNamed);
    return slot;
  }
  static void Remove(Slot* slot) {
    if (slot != nullptr) slot->state.store(kFree);
  }
  // Async-signal-safe.
  void UnlinkAll() {
    for (Slot* slot = head_.load(); slot != nullptr; slot = slot->next) {
      if (slot->state.load() == kNamed) ::unlinkat(slot->directory, slot->name, 0);
    }
  }

 private:
  Slot* ClaimFreeSlot() {
    for (Slot* slot = head_.load(); slot != nullptr; slot = slot->next) {
      int expected = kFree;
      if (slot->state.compare_exchange_strong(expected, kClaimed)) return slot;
    }
    return nullptr;
  }

  std::atomic<Slot*> head_{nullptr};
};

TemporaryNames g_temporary_names;

// hidden name: g_ending tells them, and the cleanup first waits for the
// threads that are making one (g_naming counts them) to have it in the
// list. Each side announces itself before it looks at the other's flag, so
// that at least one of them sees the other.
std::atomic<bool> g_ending{false};
std::atomic<int> g_naming{0};
std::atomic<void (*)()> g_signal_cleanup_hook{nullptr};

std::atomic<bool> g_termination_is_success{false};


// A request to end in order: the signal that asked (0: none yet), and a
// pipe that a waiting watch polls, written to by the handler.
std::atomic<bool> g_end_in_order{false};
std::atomic<int> g_end_signal{0};
int g_end_pipe[2] = {-1, -1};

bool AsksToEndInOrder(int signal_number) {
  return signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP;
}

// Async-signal-safe.
void RemoveTemporaries() {
  g_ending.store(true);
  while (g_naming.load() != 0) {
    const timespec a_moment{0, 100000};
    ::nanosleep(&a_moment, nullptr);
  }
  g_temporary_names.UnlinkAll();
}

extern "C" void RemoveTemporariesAndEnd(int signal_number) {
  const int saved_errno = errno;
  if (g_end_in_order.load() && AsksToEndInOrder(signal_number)) {
    int none = 0;
    if (g_end_signal.compare_exchange_strong(none, signal_number)) {
      const char byte = 1;
      [[maybe_unused]] const ssize_t written = ::write(g_end_pipe[1], &byte, 1);
      errno = saved_errno;
      return;  // the program ends in order; a second request ends it here
    }
  }
  RemoveTemporaries();
  if (void (*hook)() = g_signal_cleanup_hook.load(); hook != nullptr) hook();
  if (signal_number == SIGTERM && g_termination_is_success.load()) ::_exit(0);
  errno = saved_errno;
  // The signal ends the process as it would have, once this handler
  // returns (it is held back until then).
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Every signal whose default action ends the process; only SIGKILL (which
// cannot be caught) may end it without its named temporaries removed.
// SIGXFSZ is not among them: a file-size limit makes a write fail instead.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGHUP, SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                              SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,  SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM,
                              SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time) signals.push_back(real_time);
  return signals;
}

}  // namespace

void PrepareProcessForOutputs() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::signal(SIGXFSZ, SIG_IGN);
    for (const int signal_number : EndingSignals()) {
      struct sigaction current {};
      if (::sigaction(signal_number, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
          current.sa_handler != SIG_DFL) {
        continue;
      }
      struct sigaction cleanup {};
      cleanup.sa_handler = RemoveTemporariesAndEnd;
      sigfillset(&cleanup.sa_mask);  // one cleanup at a time
      cleanup.sa_flags = SA_RESETHAND;
      ::sigaction(signal_number, &cleanup, nullptr);
    }
  });
}

NamingSection::NamingSection() {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &held_);
  g_naming.fetch_add(1);
  if (g_ending.load()) {
    g_naming.fetch_sub(1);
    for (;;) ::pause();  // the process is ending: the cleanup's thread ends it
  }
}

NamingSection::~NamingSection() {
  g_naming.fetch_sub(1);
  ::pthread_sigmask(SIG_SETMASK, &held_, nullptr);
}

std::string NextTemporaryName() {
  static std::atomic<unsigned> counter{0};
  // O_EXCL and EEXIST sort out a name that exists all the same.
  return TemporaryNameOf(static_cast<uint64_t>(::getpid()), counter.fetch_add(1));
}

void TemporaryName::Set(int directory, std::string name) {
  Clear();
  name_ = std::move(name);
  slot_ = g_temporary_names.Add(directory, name_);
}

void TemporaryName::Clear() {
  TemporaryNames::Remove(slot_);
  slot_ = nullptr;
  name_.clear();
}

void SetSignalCleanupHookForTesting(void (*hook)()) { g_signal_cleanup_hook.store(hook); }

void EndInOrderWhenAsked(int) {
  PrepareProcessForOutputs();
  if (::pipe2(g_end_pipe, O_CLOEXEC | O_NONBLOCK) != 0) ThrowLastIoError();
  g_end_in_order.store(true);
  // The asking signals this process handles stay handled after the first.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != RemoveTemporariesAndEnd) continue;
    current.sa_flags &= ~SA_RESETHAND;
    ::sigaction(signal_number, &current, nullptr);
  }
}

bool EndIsRequested() { return g_end_signal.load(std::memory_order_relaxed) != 0; }

void ThrowIfEndRequested() {
  if (EndIsRequested()) throw EndRequested();
}

int RequestedEndStatus() {
  const int signal_number = g_end_signal.load();
  if (signal_number == SIGTERM && g_termination_is_success.load()) return 0;
  return 128 + signal_number;
}

void EndAsRequested() {
  const int signal_number = g_end_signal.load();
  if (signal_number == 0 || RequestedEndStatus() == 0) return;
  RemoveTemporaries();
  ::signal(signal_number, SIG_DFL);
  sigset_t asked;
  sigemptyset(&asked);
  sigaddset(&asked, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &asked, nullptr);
  ::raise(signal_number);
}

int EndRequestDescriptor() { return g_end_pipe[0]; }

void EndWithSuccessWhenAskedToTerminate() {
  g_termination_is_success.store(true);
  PrepareProcessForOutputs();  // the handler that removes the temporaries, in place now
}

}  // namespace morvane
