// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSize>
#include <QTimer>

class QWidget;
class QWindow;

namespace morvane {

// Keeps a window that cannot grow at its size when the desktop or its title
// bar asks to maximize it or make it full screen. Where Qt draws the title
// bar itself (Wayland compositors without their own, such as weston or
// mutter) it always has a maximize button; the request then goes to the
// compositor, whose answer the window must take at the size it gives, or
// the compositor ends the connection and the program with it. So from the
// moment such a state is asked for, the window may take that size; once the
// state is in force it asks to be normal again, and once it is, it takes
// its fixed size back.
class FixedSize : public QObject {
  Q_OBJECT

 public:
  // Watches `window`, whose size is fixed (its minimum and maximum equal)
  // whenever it is not taking such a request.
  explicit FixedSize(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // kFixed: at its size; kAsked: a request to grow it went out, not yet
  // answered; kInForce: grown, a request to be normal again went out.
  enum class Phase { kFixed, kAsked, kInForce };
  static constexpr int kAnswerWait = 2000;  // milliseconds

  void Watch(QWindow* handle);
  void Lift();
  void Restore();

  QWidget* window_;
  Phase phase_ = Phase::kFixed;
  QSize kept_;  // the fixed size, while it is lifted
  QTimer unanswered_;
};

}  // namespace morvane
