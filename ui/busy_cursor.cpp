// SPDX-License-Identifier: MIT
#include "busy_cursor.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPolygonF>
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
  const QPolygonF arrow({{1, 1}, {1, 18}, {5.5, 14}, {9, 21}, {12, 19.5}, {8.5, 13}, {14, 13}});
  const QPolygonF hourglass({{15, 15}, {25, 15}, {20.5, 21}, {25, 27}, {15, 27}, {19.5, 21}});
  painter.setPen(QPen(Qt::white, 1.5));
  painter.setBrush(Qt::black);
  for (const QPolygonF* shape : {&arrow, &hourglass}) painter.drawPolygon(*shape);
  painter.end();
  return QCursor(image, 1, 1);
}

}  // namespace

QCursor BusyCursor() {
  if (QGuiApplication::platformName() == QLatin1String("wayland")) return StillBusyCursor();
  return QCursor(Qt::BusyCursor);
}

}  // namespace morvane
