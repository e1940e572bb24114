// SPDX-License-Identifier: MIT
#include "error_box.h"

#include <QMessageBox>

#include <string>

#include "error_box_text.h"
#include "screen_text.h"

namespace morvane {

// Blocks in a nested event loop until the box is closed, so timers and other events still run
// meanwhile.
void ShowErrorBox(QWidget* parent, std::string_view message) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Morvane"), ToScreenText(ErrorBoxText(message)),
                  QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace morvane
