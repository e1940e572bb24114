// SPDX-License-Identifier: MIT
#include "designed_fonts.h"

#include <cstdint>

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QList>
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

// The bitmap face's sizes as Windows draws them: a control's designed
// height (Qt's pixel size: 8 points are 11 pixels, 10 are 13) is drawn in
// the strike whose cell holds it with its leading (13, 16, 20 pixels).
struct BitmapStrike {
  int designed_pixels;
  int strike_pixels;
};
constexpr BitmapStrike kBitmapStrikes[] = {{11, 13}, {13, 16}, {16, 20}};

uint32_t BigEndian32(const QByteArray& bytes, qsizetype at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes.at(at + i));
  return value;
}

// The face's file once for each of its strikes after the first, that one
// first: Qt takes a bitmap face's first strike only, so each strike is
// given to it as a face of its own. The strikes are the records of the
// EBLC table, which point into the rest of the table: their order can
// change alone. None where the file holds no such table.
QList<QByteArray> FacesOfEachStrike(const QByteArray& face) {
  QList<QByteArray> faces;
  if (face.size() < 12) return faces;
  const uint32_t tables = static_cast<uint16_t>(static_cast<uint8_t>(face.at(4)) << 8 | static_cast<uint8_t>(face.at(5)));
  constexpr qsizetype kRecordBytes = 48;
  for (uint32_t table = 0; table < tables && 12 + 16 * (table + 1) <= static_cast<uint32_t>(face.size()); ++table) {
    const qsizetype entry = 12 + 16 * static_cast<qsizetype>(table);
    if (face.mid(entry, 4) != "EBLC") continue;
    const qsizetype start = BigEndian32(face, entry + 8);
    if (start + 8 > face.size()) return faces;
    const qsizetype strikes = BigEndian32(face, start + 4);
    const qsizetype records = start + 8;
    if (records + strikes * kRecordBytes > face.size()) return faces;
    for (qsizetype first = 1; first < strikes; ++first) {
      QByteArray reordered = face;
      qsizetype place = records;
      reordered.replace(place, kRecordBytes, face.mid(records + first * kRecordBytes, kRecordBytes));
      place += kRecordBytes;
      for (qsizetype other = 0; other < strikes; ++other) {
        if (other == first) continue;
        reordered.replace(place, kRecordBytes, face.mid(records + other * kRecordBytes, kRecordBytes));
        place += kRecordBytes;
      }
      faces.push_back(std::move(reordered));
    }
  }
  return faces;
}

}  // namespace

void LoadDesignedFonts() {
  for (const char* file : kBitmapFaceFiles) {
    QFile face(QString::fromLatin1(file));
    if (!face.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = face.readAll();
    QFontDatabase::addApplicationFontFromData(bytes);
    for (const QByteArray& strike : FacesOfEachStrike(bytes)) QFontDatabase::addApplicationFontFromData(strike);
    break;
  }
  for (const char* file : kScalableFaceFiles) QFontDatabase::addApplicationFont(QString::fromLatin1(file));
  for (const char* family : {kBitmapFace, kScalableFace, "Arial"}) {
    if (!QFontDatabase::hasFamily(QString::fromLatin1(family))) {
      QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("Liberation Sans"));
    }
  }
}

void UseDesignedFaces(QWidget* window) {
  const bool scaled = window->devicePixelRatioF() != 1.0;
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* widget : widgets) {
    // Only fonts set on the widget itself: the others follow their parent.
    if (!widget->testAttribute(Qt::WA_SetFont) && widget != window) continue;
    QFont font = widget->font();
    if (font.family() != QLatin1String(kBitmapFace)) continue;
    if (scaled) {
      font.setFamily(QString::fromLatin1(kScalableFace));
    } else {
      // Designed at Windows' 96 dots an inch.
      const int designed = font.pointSizeF() > 0 ? qRound(font.pointSizeF() * 96 / 72) : font.pixelSize();
      for (const BitmapStrike& strike : kBitmapStrikes) {
        if (strike.designed_pixels == designed) font.setPixelSize(strike.strike_pixels);
      }
    }
    widget->setFont(font);
  }
}

}  // namespace morvane
