// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>

class QWidget;

namespace morvane {

// Centres a window, frame included, on a point when it is shown, and again
// once a window manager has put its frame around it (on X11 the frame is
// known only after the window is mapped): without a window manager the
// window is centred at once, with one its frame ends up centred. A window
// the user moves afterwards stays where it is put. Wayland places windows
// itself; there the requests have no effect.
class FrameCentring : public QObject {
  Q_OBJECT

 public:
  FrameCentring(QWidget* window, std::function<QPoint()> centre);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMargins Frame() const;
  void Centre();
  void CheckFrame();

  QWidget* window_;
  std::function<QPoint()> centre_;
  QMargins centred_with_;  // the frame the window was last centred with
  bool shown_ = false;
  // A window manager tells the frame some time after mapping, with no event
  // of its own: it is looked at for a while after the window is shown.
  QTimer frame_watch_;
  int frame_looks_left_ = 0;
};

}  // namespace morvane
