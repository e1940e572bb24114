// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

class QMouseEvent;

// A label that reports a click of the left mouse button, for the logo and
// the links.
class ClickableLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};
