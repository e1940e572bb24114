// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace morvane {

class MemoStore;
class MemoViewport;

// What a memo does, in both windows, when its scratch file cannot be read
// while it draws, takes a key or the mouse, or answers a screen reader: it
// is emptied (its text and its viewport), so that it draws what it can and
// fails no more, and the first failure is kept and `show_later` called once:
// the window then shows it (TakeFailure) after the handler has returned,
// never inside a paint or a reader's call, which must not wait on a box.
class MemoFailures {
 public:
  MemoFailures(MemoStore& store, MemoViewport& viewport, std::function<void()> show_later)
      : store_(store), viewport_(viewport), show_later_(std::move(show_later)) {}

  // Runs one of the memo's handlers; where it fails, the memo is emptied,
  // the failure told, and `fallback` returned.
  template <class Handler, class Result = std::invoke_result_t<Handler>>
  Result Guarded(Handler&& handler, Result fallback = Result()) const {
    try {
      return handler();
    } catch (const std::exception& failure) {
      Failed(failure);
      return fallback;
    }
  }
  template <class Handler>
    requires std::is_void_v<std::invoke_result_t<Handler>>
  void Guarded(Handler&& handler) const {
    try {
      handler();
    } catch (const std::exception& failure) {
      Failed(failure);
    }
  }

  // A failure a handler caught itself (a reader's call that answers with
  // an error code).
  void Failed(const std::exception& failure) const;

  // The failure to show, once; empty after it was taken.
  std::string TakeFailure() const { return std::exchange(pending_, {}); }

 private:
  MemoStore& store_;
  MemoViewport& viewport_;
  std::function<void()> show_later_;
  mutable std::string pending_;  // kept until the window shows it
};

}  // namespace morvane
