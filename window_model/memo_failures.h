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
// fails no more, and the failure is told once, through `tell_later`, which
// shows it after the handler has returned (never inside a paint or a
// reader's call, which must not wait on a message box).
class MemoFailures {
 public:
  MemoFailures(MemoStore& store, MemoViewport& viewport, std::function<void(const std::string&)> tell_later)
      : store_(store), viewport_(viewport), tell_later_(std::move(tell_later)) {}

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

 private:
  MemoStore& store_;
  MemoViewport& viewport_;
  std::function<void(const std::string&)> tell_later_;
};

}  // namespace morvane
