// SPDX-License-Identifier: MIT
#include "error_box.h"

#include <QMessageBox>

#include <string>

#include "screen_text.h"

namespace morvane {

namespace {
constexpr unsigned char kFullStop = '.';
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > kFullStop) text += '.';
  return text;
}

void ShowErrorBox(QWidget* parent, std::string_view message) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Morvane"), ToScreenText(ErrorBoxText(message)),
                  QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace morvane
