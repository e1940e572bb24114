// SPDX-License-Identifier: MIT
#include "error_box.h"

#include <QMessageBox>

#include <string>

#include "error_box_text.h"
#include "maker.h"
#include "screen_text.h"

namespace morvane {

// Turns the message into a finished sentence, then into screen text, and blocks in the box's own
// event loop until it is closed.
void ShowErrorBox(QWidget* parent, std::string_view message) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(maker::kApplicationTitle), ToScreenText(ErrorBoxText(message)),
                  QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace morvane
