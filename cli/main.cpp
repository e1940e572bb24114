// morvane-convert: converts the ".aqi" files of a directory in one run, as
// the window's "Convert --->" does after "Show files", without the pauses.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "conversion_run.h"
#include "failure.h"
#include "memory_displays.h"
#include "version.h"

namespace {

constexpr int kAllConverted = 0;
constexpr int kSomeRejected = 1;
constexpr int kFailed = 2;

constexpr const char* kUsage =
    "Usage: morvane-convert [DIRECTORY]\n"
    "Converts every \".aqi\" file of DIRECTORY (default: the current directory)\n"
    "into a comma-separated \".txt\" file beside it.\n"
    "\n"
    "Prints the number of files found, each rejected file, each written file\n"
    "and a summary. Exit status: 0 all files converted, 1 some files rejected,\n"
    "2 failure (no \".aqi\" files, an I/O error, bad arguments).\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

void PrintLine(std::string_view prefix, std::string_view text) {
  std::fwrite(prefix.data(), 1, prefix.size(), stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

// Prints each line appended to it, with a prefix; the CR LF that ends a line
// in the window becomes the terminal's newline.
class PrintedLines : public morvane::TextDisplay {
 public:
  explicit PrintedLines(std::string_view prefix) : prefix_(prefix) {}
  void Clear() override {}
  void SetText(std::string_view text) override { PrintLine(prefix_, text); }
  void Append(std::string_view text) override {
    pending_.append(text);
    for (size_t end; (end = pending_.find("\r\n")) != std::string::npos; pending_.erase(0, end + 2)) {
      PrintLine(prefix_, std::string_view(pending_).substr(0, end));
    }
  }

 private:
  std::string_view prefix_;
  std::string pending_;
};

int Run(const char* directory) {
  if (directory != nullptr && ::chdir(directory) != 0) morvane::ThrowLastIoError();
  morvane::MemoryFileList file_list;
  PrintedLines file_count("");
  morvane::DiscardingText converted_lines;
  PrintedLines rejected("Rejected: ");
  PrintedLines written("Written: ");
  morvane::MemoryLabel summary;
  morvane::MemoryLabel progress;
  morvane::MemoryButton convert_button;
  morvane::MainDisplays displays{file_list, file_count, converted_lines, rejected,
                                 written,   summary,    progress,        convert_button};
  morvane::ShowFiles(displays);
  morvane::ConvertFiles(displays, [] { return true; });
  PrintLine("", summary.text);
  return summary.text == morvane::kNoErrorsText ? kAllConverted : kSomeRejected;
}

}  // namespace

int main(int argc, char** argv) {
  const char* directory = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      std::fputs(kUsage, stdout);
      return kAllConverted;
    }
    if (argument == "--version") {
      std::printf("morvane-convert %.*s\n", static_cast<int>(morvane::kProgramVersion.size()),
                  morvane::kProgramVersion.data());
      return kAllConverted;
    }
    if ((argument.size() > 1 && argument[0] == '-') || directory != nullptr) {
      std::fprintf(stderr, "morvane-convert: unexpected argument \"%s\"\n%s", argv[i], kUsage);
      return kFailed;
    }
    directory = argv[i];
  }
  try {
    const int status = Run(directory);
    if (std::fflush(stdout) != 0) morvane::ThrowLastIoError();
    return status;
  } catch (const std::exception& failure) {  // a Failure, or the system out of memory or threads
    std::fflush(stdout);
    std::fprintf(stderr, "morvane-convert: %s\n", failure.what());
    return kFailed;
  }
}
