// SPDX-License-Identifier: MIT
#include "enter_presses_buttons.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace morvane {

// Makes Return and Enter click the buttons handed to Watch, by filtering their key presses; other
// events, and keys on a disabled button, take their usual course.
void EnterPressesButtons::Watch(QAbstractButton* button) { button->installEventFilter(this); }

bool EnterPressesButtons::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter) && button->isEnabled()) {
      button->animateClick();
      // Consumed, so the key is not also handled by the button.
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace morvane
