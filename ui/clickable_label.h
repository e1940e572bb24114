// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

class QMouseEvent;

namespace morvane {

// A label that reports a click of the left mouse button, for the logo and
// the links; screen readers see a link (LinkAccessible). It takes the
// keyboard focus by Tab (after the window's designed controls: see
// FollowDesignedTabOrder) and opens with Enter or Space as with a click.
class ClickableLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ClickableLabel(QWidget* parent = nullptr);
  // What a click does, for a reader's press action.
  void Activate() { emit clicked(); }

  // Puts the window's links after `last`, its last designed tab stop, in
  // the order they were made.
  static void FollowDesignedTabOrder(QWidget* window, QWidget* last);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace morvane
