// SPDX-License-Identifier: MIT
#include "frame_centring.h"

#include <QEvent>
#include <QWidget>

namespace morvane {

namespace {
// Centres a window at its first show, then polls its frame margins for a limited number of timer
// ticks. A tick that finds margins other than those of the last centring centres the window again.
constexpr int kFrameLookMilliseconds = 25;
constexpr int kFrameLooks = 40;  // one second
}  // namespace

FrameCentring::FrameCentring(QWidget* window, std::function<QPoint()> centre)
    : QObject(window), window_(window), centre_(std::move(centre)) {
  window->installEventFilter(this);
  frame_watch_.setInterval(kFrameLookMilliseconds);
  connect(&frame_watch_, &QTimer::timeout, this, &FrameCentring::CheckFrame);
}

bool FrameCentring::eventFilter(QObject* watched, QEvent* event) {
  // Only the first show counts: hiding and showing again leaves the window where it is.
  if (watched == window_ && event->type() == QEvent::Show && !shown_) {
    shown_ = true;
    Centre();
    frame_looks_left_ = kFrameLooks;
    frame_watch_.start();
  }
  return QObject::eventFilter(watched, event);
}

// A frame starting at x 100 around a client area at 104 gives a left margin of 4; without a frame
// the margins are zero.
QMargins FrameCentring::Frame() const {
  const QRect frame = window_->frameGeometry();
  const QRect client = window_->geometry();
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

void FrameCentring::CheckFrame() {
  // Moving the window leaves the margins alone, so a user's move does not trigger this.
  if (Frame() != centred_with_) Centre();  // the frame has just become known
  if (--frame_looks_left_ <= 0) frame_watch_.stop();
}

void FrameCentring::Centre() {
  centred_with_ = Frame();
  QRect frame = window_->frameGeometry();
  frame.moveCenter(centre_());
  // move() places the frame's corner, not the client area's.
  window_->move(frame.topLeft());
}

}  // namespace morvane
