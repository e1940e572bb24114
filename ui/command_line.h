// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// What the window's command line asks for: help, the version, or to start,
// optionally in a folder (a file stands for the folder it lies in).
struct WindowCommandLine {
  enum class Action { kStart, kHelp, kVersion, kRefuse };
  Action action = Action::kStart;
  QString folder;   // kStart: empty for the current directory
  QString message;  // kHelp and kVersion: the text; kRefuse: the reason
};

// Parses the arguments after the program's name; the folder is checked to
// exist.
WindowCommandLine ParseWindowCommandLine(const QStringList& arguments);

// The help text, which the manual page morvane(1) must agree with.
QString WindowHelpText();
