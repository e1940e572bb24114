// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include "version.h"

namespace {

// Turns the window's arguments into one decision: start in a folder, show the help or version
// text, or refuse with a reason. Parsing and the help text each fill a fresh parser through
// DescribeOptions, so the help lists the same options that parsing accepts. Nothing is printed
// here; the caller acts on the returned action and message.
void DescribeOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral(
      "Opens the Morvane window, which converts the \".aqi\" files of a folder into\n"
      "comma-separated \".txt\" files beside them."));
  parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                      QStringLiteral("Show this help and exit.")));
  parser.addOption(QCommandLineOption({QStringLiteral("V"), QStringLiteral("version")},
                                      QStringLiteral("Show the version and exit.")));
  parser.addPositionalArgument(QStringLiteral("PATH"),
                               QStringLiteral("The folder to work in, or a file in it (default: the current directory)."),
                               QStringLiteral("[PATH]"));
}

}  // namespace

QString WindowHelpText() {
  QCommandLineParser parser;
  DescribeOptions(parser);
  QString text = parser.helpText();
  // helpText() names the program after the running one: keep it fixed.
  const qsizetype end = text.indexOf(QLatin1Char('\n'));
  // The newline at `end` is kept, so only the first line is replaced.
  return QStringLiteral("Usage: morvane [options] [PATH]") + text.mid(end);
}

WindowCommandLine ParseWindowCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  DescribeOptions(parser);
  WindowCommandLine result;
  // parse() takes the first element for the program's name, so one is put in front. Unlike
  // process(), it returns false on an error instead of ending the program.
  if (!parser.parse(QStringList{QStringLiteral("morvane")} + arguments)) {
    result.action = WindowCommandLine::Action::kRefuse;
    result.message = parser.errorText();
    return result;
  }
  // Tested before the version and the paths: "-V -h a b" still gives the help.
  if (parser.isSet(QStringLiteral("help"))) {
    result.action = WindowCommandLine::Action::kHelp;
    result.message = WindowHelpText();
    return result;
  }
  if (parser.isSet(QStringLiteral("version"))) {
    result.action = WindowCommandLine::Action::kVersion;
    result.message = QStringLiteral("morvane ") + QString::fromUtf8(morvane::kProgramVersion.data(),
                                                                    static_cast<qsizetype>(morvane::kProgramVersion.size())) +
                     QLatin1Char('\n');
    return result;
  }
  const QStringList paths = parser.positionalArguments();
  // For "a b" the message names "b", the first argument too many.
  if (paths.size() > 1) {
    result.action = WindowCommandLine::Action::kRefuse;
    result.message = QStringLiteral("Unexpected argument '%1'.").arg(paths.at(1));
    return result;
  }
  if (paths.isEmpty()) return result;
  const QFileInfo path(paths.front());
  if (!path.exists()) {
    result.action = WindowCommandLine::Action::kRefuse;
    result.message = QStringLiteral("'%1' does not exist.").arg(paths.front());
    return result;
  }
  // An existing file /data/x.aqi gives /data, while the folder /data gives itself; both results
  // are absolute.
  result.folder = path.isDir() ? path.absoluteFilePath() : path.absolutePath();
  return result;
}
