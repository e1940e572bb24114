// SPDX-License-Identifier: MIT
// Morvane: converts the ".aqi" files of the directory it is started in, or of
// the folder it is given.

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <system_error>
#include <vector>

#include "designed_fonts.h"
#include "error_box.h"
#include "error_box_text.h"
#include "failure.h"
#include "maker.h"
#include "process.h"
#include "folder.h"
#include "folder_chooser.h"
#include "qt_options.h"
#include "tform1.h"
#include "version.h"
#include "window_command_line.h"

namespace {

constexpr int kBadUse = 2;

// A display, or a platform Qt is told to use instead (-platform, or
// QT_QPA_PLATFORM), which then says for itself whether it starts.
bool HasDisplay(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") break;
    if (argument == "-platform" || argument == "--platform" || argument.starts_with("-platform=") ||
        argument.starts_with("--platform=")) {
      return true;
    }
  }
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0') return true;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// The batch tool installed or built beside this program.
std::string BatchToolPath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("morvane-convert") : (self.parent_path() / "morvane-convert").string();
}

// Ends the program before the window opens, with status 2 and a sentence.
[[noreturn]] void EndSaying(const std::string& sentence) {
  std::fprintf(stderr, "morvane: %s\n", sentence.c_str());
  std::fflush(stderr);
  std::_Exit(kBadUse);
}

[[noreturn]] void EndForWantOfADisplay() {
  EndSaying("there is no display to open the window on; to convert without a window, run " + BatchToolPath() +
            " in the directory instead.");
}

// A Wayland desktop on a system without Qt's Wayland platform plugin: the
// user is on a desktop, and one package is missing.
[[noreturn]] void EndForWantOfWaylandSupport() {
  EndSaying("the window cannot open on this Wayland desktop: Qt's Wayland support is not installed. Install the "
            "package qt6-wayland (sudo apt-get install qt6-wayland), or start Morvane with the desktop's X11 "
            "display (Xwayland) in DISPLAY.");
}

// Until the window system is connected: a display that does not answer
// (DISPLAY names one that is not there) ends the program with the same
// sentence as no display at all, in place of the platform's own words for
// it; a Wayland desktop whose plugin is missing is said as such, and where
// Qt then opens the window through X11 instead, nothing is said; any other
// reason Qt cannot start (a platform plugin broken) is said in Qt's own
// words. Each ends with status 2, not an abort.
bool g_connected = false;
bool g_display_refused = false;
bool g_wayland_plugin_missing = false;
QtMessageHandler g_default_handler = nullptr;
void HandleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (!g_connected && message.contains(QLatin1String("could not connect to display"))) {
    g_display_refused = true;
    return;
  }
  if (!g_connected && message.contains(QLatin1String("Could not find the Qt platform plugin \"wayland\""))) {
    g_wayland_plugin_missing = true;
    return;
  }
  if (type == QtFatalMsg && !g_connected) {
    if (g_wayland_plugin_missing) EndForWantOfWaylandSupport();
    if (g_display_refused) EndForWantOfADisplay();
    EndSaying(message.toLocal8Bit().toStdString());
  }
  if (!g_connected && g_display_refused && message.contains(QLatin1String("Could not load the Qt platform plugin"))) {
    return;
  }
  g_default_handler(type, context, message);
}

// The text as bytes, as the command line gave them.
int Print(FILE* stream, const std::string& text, int status) {
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0) {
    return kBadUse;
  }
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  try {
    morvane::EnsureStandardStreamsOpen();
    morvane::UseSmallThreadStacks();
  } catch (const morvane::Failure&) {
    return kBadUse;  // not even the null device opens: nothing can be told
  }
  using morvane::WindowCommandLine;
  const WindowCommandLine command_line =
      morvane::ParseWindowCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), kQtConventions);
  switch (command_line.action) {
    case WindowCommandLine::Action::kHelp:
    case WindowCommandLine::Action::kVersion:
      return Print(stdout, command_line.message + "\n", 0);
    case WindowCommandLine::Action::kRefuse:
      return Print(stderr, "morvane: " + command_line.message + "\nTry \"morvane --help\".\n", kBadUse);
    case WindowCommandLine::Action::kStart:
      break;
  }
  // Started from the desktop menu, with no folder: the user chooses one
  // once the window system is there.
  const bool asks_for_folder = command_line.choose_folder && command_line.folder.empty();
  std::optional<morvane::Folder> folder;
  if (!asks_for_folder) {
    try {
      folder.emplace(morvane::OpenWindowFolder(command_line.folder));
    } catch (const morvane::Failure& failure) {
      return Print(stderr, "morvane: " + morvane::ErrorBoxText(failure.what()) + "\n", kBadUse);
    }
  }
  if (!HasDisplay(argc, argv)) EndForWantOfADisplay();
  g_default_handler = qInstallMessageHandler(HandleQtMessage);
  QApplication application(argc, argv);
  g_connected = true;
  QApplication::setApplicationName(QString::fromLatin1(morvane::maker::kApplicationTitle));
  QApplication::setApplicationVersion(QString::fromUtf8(morvane::kProgramVersion.data(),
                                                        static_cast<qsizetype>(morvane::kProgramVersion.size())));
  QGuiApplication::setDesktopFileName(QString::fromUtf8(morvane::kApplicationId.data(),
                                                        static_cast<qsizetype>(morvane::kApplicationId.size())));
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128, 256}) icon.addFile(QStringLiteral(":/images/icon-%1.png").arg(size));
  QApplication::setWindowIcon(icon);
  morvane::LoadDesignedFonts();
  if (asks_for_folder) {
    const std::optional<QString> chosen = morvane::ChooseFolderToWorkIn();
    if (!chosen) return 0;  // nothing to work in: the user said so
    try {
      const QByteArray path = QFile::encodeName(*chosen);  // the name's bytes on disk
      folder.emplace(morvane::OpenWindowFolder(std::string(path.constData(), static_cast<size_t>(path.size()))));
    } catch (const morvane::Failure& failure) {
      // No terminal to tell it on: the error box says it.
      morvane::ShowErrorBox(nullptr, morvane::ErrorBoxText(failure.what()));
      return kBadUse;
    }
  }
  morvane::TForm1 form1(std::move(*folder));
  form1.show();
  return QApplication::exec();
}
