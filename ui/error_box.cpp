// SPDX-License-Identifier: MIT
#include "error_box.h"

#include <QMessageBox>

#include <string>

#include "failure.h"
#include "screen_text.h"

namespace morvane {

void ShowErrorBox(QWidget* parent, std::string_view message) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Morvane"), ToScreenText(ErrorBoxText(message)),
                  QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace morvane
