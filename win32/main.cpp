// SPDX-License-Identifier: MIT
// Morvane for Windows: converts the ".aqi" files of the folder it is started
// in, or of the folder it is given.

#include <windows.h>

#include <commctrl.h>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "error_box.h"
#include "process.h"
#include "folder.h"
#include "screen_text.h"
#include "tform1.h"
#include "window_command_line.h"
#include "window_support.h"

namespace {
// Runs the window program from command line to exit code: it reads the arguments, opens the
// folder, shows the form and dispatches messages until the loop ends. Help and version return 0; a
// refused command line or a folder that cannot be opened returns 2, before a form exists.
constexpr int kBadUse = 2;
}

int main(int argc, char** argv) {
  using morvane::WindowCommandLine;
  const WindowCommandLine command_line =
      morvane::ParseWindowCommandLine(morvane::CommandLineArguments(argc, argv), {.slash_question_is_help = true});
  switch (command_line.action) {
    case WindowCommandLine::Action::kHelp:
    case WindowCommandLine::Action::kVersion:
      morvane::ShowMessageBox(nullptr, morvane::WideFromUtf8(command_line.message), MB_OK | MB_ICONINFORMATION);
      return 0;
    case WindowCommandLine::Action::kRefuse:
      morvane::ShowMessageBox(nullptr, morvane::WideFromUtf8(command_line.message), MB_OK | MB_ICONERROR);
      return kBadUse;
    case WindowCommandLine::Action::kStart: break;
  }
  std::optional<morvane::Folder> folder;
  if (!morvane::RunGuarded(nullptr, [&] {
        folder.emplace(morvane::OpenWindowFolder(command_line.folder));
      })) {
    return kBadUse;
  }
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  TForm1 form1(std::move(*folder));
  form1.Show(SW_SHOWDEFAULT);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) morvane::DispatchWithDialogKeys(message);
  return static_cast<int>(message.wParam);
}
