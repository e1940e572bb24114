// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>
#include <QLatin1String>

// Makes Qt describe every widget of class `Widget` to screen readers through
// `Accessible`; installed once for each pair, however often asked.
template <class Widget, class Accessible>
void InstallAccessibleFactory() {
  static const bool installed = [] {
    QAccessible::installFactory([](const QString& class_name, QObject* object) -> QAccessibleInterface* {
      if (class_name == QLatin1String(Widget::staticMetaObject.className()) && object != nullptr && object->isWidgetType()) {
        return new Accessible(static_cast<Widget*>(object));
      }
      return nullptr;
    });
    return true;
  }();
  (void)installed;
}
