// Morvane: converts the ".aqi" files of the directory it is started in.

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include <cstdio>
#include <cstdlib>

#include "tform1.h"

namespace {

// The window's designed fonts, as Debian ships metric-compatible versions of
// them: "MS Sans Serif" and "Tahoma" from Wine's fonts, "Arial" as
// Liberation Sans (which fontconfig already stands in for Arial).
constexpr const char* kFontFiles[] = {
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
};

void LoadDesignedFonts() {
  for (const char* file : kFontFiles) QFontDatabase::addApplicationFont(QString::fromLatin1(file));
  // Where Wine's fonts are missing, fall back on a metric-compatible sans.
  for (const char* family : {"MS Sans Serif", "Tahoma", "Arial"}) {
    if (!QFontDatabase::hasFamily(QString::fromLatin1(family))) {
      QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("Liberation Sans"));
    }
  }
}

bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0') return true;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!HasDisplay()) {
    std::fputs(
        "morvane: there is no display to open the window on; to convert without a window, run "
        "morvane-convert in the directory instead.\n",
        stderr);
    return 2;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Morvane"));
  LoadDesignedFonts();
  TForm1 form1;
  form1.show();
  return QApplication::exec();
}
