// SPDX-License-Identifier: MIT
#include "clickable_label.h"

#include <QMouseEvent>

#include "link_accessible.h"

namespace morvane {

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) { LinkAccessible::Install(); }

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

}  // namespace morvane
