// SPDX-License-Identifier: MIT
#include "busy_cursor.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace morvane {

namespace {

// An arrow with a small hourglass beside it, in the desktop's usual colours:
// black outlined in white.
QCursor StillBusyCursor() {
  constexpr int kSize = 32;
  QPixmap image(kSize, kSize);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath arrow;
  arrow.moveTo(1, 1);
  arrow.lineTo(1, 18);
  arrow.lineTo(5.5, 14);
  arrow.lineTo(9, 21);
  arrow.lineTo(12, 19.5);
  arrow.lineTo(8.5, 13);
  arrow.lineTo(14, 13);
  arrow.closeSubpath();
  QPainterPath hourglass;
  hourglass.moveTo(15, 15);
  hourglass.lineTo(25, 15);
  hourglass.lineTo(20.5, 21);
  hourglass.lineTo(25, 27);
  hourglass.lineTo(15, 27);
  hourglass.lineTo(19.5, 21);
  hourglass.closeSubpath();
  for (const QPainterPath* shape : {&arrow, &hourglass}) {
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::black);
    painter.drawPath(*shape);
  }
  painter.end();
  return QCursor(image, 1, 1);
}

}  // namespace

QCursor BusyCursor() {
  if (QGuiApplication::platformName() == QLatin1String("wayland")) return StillBusyCursor();
  return QCursor(Qt::BusyCursor);
}

}  // namespace morvane
