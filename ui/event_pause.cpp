// SPDX-License-Identifier: MIT
#include "event_pause.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace morvane {

bool EventPause::PauseWithEvents(int milliseconds) {
  QElapsedTimer clock;  // monotonic
  clock.start();
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  QEventLoop* const outer = loop_;
  loop_ = &loop;
  // A timer may fire a little early: wait again for whatever is left.
  for (qint64 left = milliseconds; !stopped_ && left > 0; left = milliseconds - clock.elapsed()) {
    timer.start(static_cast<int>(left));
    loop.exec();
  }
  loop_ = outer;
  return !stopped_;
}

void EventPause::Stop() {
  stopped_ = true;
  if (loop_ != nullptr) loop_->quit();
}

}  // namespace morvane
