// SPDX-License-Identifier: MIT
#include "designed_fonts.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QWidget>

namespace morvane {

namespace {

constexpr char kBitmapFace[] = "MS Sans Serif";
constexpr char kScalableFace[] = "Tahoma";

// Wine's .ttf of the bitmap face. (Its .fon files hold more sizes, but
// their glyphs have no Unicode map, so Qt would draw every character from
// another face.)
constexpr const char* kBitmapFaceFiles[] = {
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
};
// Only the regular face: Wine's tahomabd.ttf is named bold but its strokes
// are as thin as the regular face's (Wine's own drawing makes it bold), so
// Qt would draw the designed bold labels regular. From the regular face Qt
// makes the bold itself.
constexpr const char* kScalableFaceFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
};

}  // namespace

void LoadDesignedFonts() {
  for (const char* file : kBitmapFaceFiles) {
    if (QFile::exists(QString::fromLatin1(file))) {
      QFontDatabase::addApplicationFont(QString::fromLatin1(file));
      break;
    }
  }
  for (const char* file : kScalableFaceFiles) QFontDatabase::addApplicationFont(QString::fromLatin1(file));
  for (const char* family : {kBitmapFace, kScalableFace, "Arial"}) {
    if (!QFontDatabase::hasFamily(QString::fromLatin1(family))) {
      QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("Liberation Sans"));
    }
  }
}

void UseScalableFacesWhenScaled(QWidget* window) {
  if (window->devicePixelRatioF() == 1.0) return;
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* widget : widgets) {
    // Only fonts set on the widget itself: the others follow their parent.
    if (!widget->testAttribute(Qt::WA_SetFont) && widget != window) continue;
    QFont font = widget->font();
    if (font.family() != QLatin1String(kBitmapFace)) continue;
    font.setFamily(QString::fromLatin1(kScalableFace));
    widget->setFont(font);
  }
}

}  // namespace morvane
