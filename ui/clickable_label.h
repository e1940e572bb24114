// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

class QMouseEvent;

namespace morvane {

// A label that reports a click of the left mouse button, for the logo and
// the links; screen readers see a link (LinkAccessible).
class ClickableLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ClickableLabel(QWidget* parent = nullptr);
  // What a click does, for a reader's press action.
  void Activate() { emit clicked(); }

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace morvane
