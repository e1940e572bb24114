// SPDX-License-Identifier: MIT
#include "clickable_label.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <QMouseEvent>

#include "link_accessible.h"

namespace morvane {

// Turns a label into a link: a left click, Return, Enter or Space ends in the clicked signal, and
// whoever connects to it decides what opens. Constructing a label also installs the accessible
// factory, and painting adds a focus frame over the label's own drawing.
ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {
  LinkAccessible::Install();
  setFocusPolicy(Qt::TabFocus);
}

void ClickableLabel::FollowDesignedTabOrder(QWidget* window, QWidget* last) {
  for (ClickableLabel* link : window->findChildren<ClickableLabel*>()) {
    QWidget::setTabOrder(last, link);
    // Each link becomes the predecessor of the next: from OK with links A and B, the order is OK,
    // A, B.
    last = link;
  }
}

void ClickableLabel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    // Queued: what the link opens runs after the key's handling.
    QMetaObject::invokeMethod(this, &ClickableLabel::clicked, Qt::QueuedConnection);
    // Not passed on to QLabel, which would let Return travel up to a dialog and press its default
    // button.
    return;
  }
  QLabel::keyPressEvent(event);
}

void ClickableLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  // A focus frame, so that the focused link can be told.
  QPainter painter(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A release after dragging off the label is no click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

}  // namespace morvane
