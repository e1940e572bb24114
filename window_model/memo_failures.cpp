// SPDX-License-Identifier: MIT
#include "memo_failures.h"

#include "failure.h"
#include "memo_store.h"
#include "memo_viewport.h"

namespace morvane {

void MemoFailures::Failed(const std::exception& failure) const {
  store_.Clear();
  viewport_.Reset();
  if (!pending_.empty()) return;  // the first is shown
  pending_ = MessageOf(failure);
  show_later_();
}

}  // namespace morvane
