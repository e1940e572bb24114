// SPDX-License-Identifier: MIT
#include "fixed_size.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace morvane {

namespace {

constexpr Qt::WindowStates kGrown = Qt::WindowMaximized | Qt::WindowFullScreen;

bool Grown(Qt::WindowStates states) { return (states & kGrown) != 0; }

}  // namespace

FixedSize::FixedSize(QWidget* window) : QObject(window), window_(window) {
  if (window->windowHandle() != nullptr) {
    Watch(window->windowHandle());
  } else {
    window->installEventFilter(this);  // the native window comes with the first show
  }
  // A desktop that refuses to grow a window of fixed size may never answer
  // the request: the size is then taken back after a while.
  unanswered_.setSingleShot(true);
  unanswered_.setInterval(kAnswerWait);
  connect(&unanswered_, &QTimer::timeout, this, [this] {
    if (phase_ == Phase::kAsked) Restore();
  });
}

void FixedSize::Watch(QWindow* handle) {
  handle->installEventFilter(this);
  // Emitted as soon as anything asks for the state, before the window
  // system has answered: the size is lifted before the answer comes.
  connect(handle, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
    if (Grown(state) && phase_ == Phase::kFixed) {
      Lift();
      phase_ = Phase::kAsked;
      unanswered_.start();
    }
  });
}

void FixedSize::Lift() {
  kept_ = window_->maximumSize();
  window_->setMinimumSize(0, 0);
  window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void FixedSize::Restore() {
  phase_ = Phase::kFixed;
  unanswered_.stop();
  window_->setFixedSize(kept_);
}

bool FixedSize::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    if ((event->type() == QEvent::WinIdChange || event->type() == QEvent::Show) && window_->windowHandle() != nullptr) {
      window_->removeEventFilter(this);
      Watch(window_->windowHandle());
    }
    return false;
  }
  // A spontaneous state change is the window system's report of the state
  // in force (sent also when only the focus changed).
  if (event->type() != QEvent::WindowStateChange || !event->spontaneous()) return false;
  auto* handle = static_cast<QWindow*>(watched);
  if (Grown(handle->windowStates())) {
    if (phase_ == Phase::kFixed) Lift();  // the desktop grew it unasked
    phase_ = Phase::kInForce;
    unanswered_.stop();
    // Asked once the answer that grew the window is acknowledged, or the
    // window system would take the new request for no change.
    QTimer::singleShot(0, this, [handle] {
      if (Grown(handle->windowStates())) handle->setWindowStates(handle->windowStates() & ~kGrown);
    });
  } else if (phase_ == Phase::kInForce) {
    Restore();
  }
  return false;
}

}  // namespace morvane
