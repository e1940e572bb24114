// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QAbstractButton;

namespace morvane {

// Enter (and Return) presses a focused button or check box, as Space does:
// what users of the window's platform expect outside dialogs too.
class EnterPressesButtons : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  void Watch(QAbstractButton* button);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace morvane
