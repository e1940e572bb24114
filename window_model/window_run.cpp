// SPDX-License-Identifier: MIT
#include "window_run.h"

#include <utility>
#include <vector>

#include "file_list.h"
#include "folder.h"
#include "system_errors.h"

namespace morvane {

namespace {

// The file list's one entry after a listing that found no file: the list
// shows an empty line, and a run over it finds no file.
bool IsNoFileEntry(const ListedFiles& entries) {
  return entries.size() == 1 && entries.front() == ListedFile{};
}

class TextDisplaySink : public ByteSink {
 public:
  explicit TextDisplaySink(TextDisplay& display) : display_(display) {}
  void Write(std::string_view bytes) override { display_.Append(bytes); }

 private:
  TextDisplay& display_;
};

// The window's displays, told what became of each file.
class ShownReport : public RunReport {
 public:
  ShownReport(const MainDisplays& displays, size_t total, const TellReaders& tell)
      : displays_(displays), total_(total), tell_(tell) {}

  void Rejected(size_t, const ListedFile& file) override {
    displays_.Memo3.AppendLine(file.listed_name());
    ++error_count_;
    summary_ = ErrorSummaryText(error_count_);
    displays_.Label1.SetText(summary_);
    if (tell_) tell_(RejectedFileText(file.listed_name()));
  }
  void Written(size_t position, const ListedFile& file, const std::string&) override {
    if (position != total_ - 1) displays_.Memo2.Clear();
    const std::string output_name = OutputNameOf(file.listed_name());
    displays_.Memo4.AppendLine(output_name);
    progress_ = ProgressText(position, total_);
    displays_.Label2.SetText(progress_);
    if (tell_) tell_(WrittenFileText(output_name));
  }
  // The window's run ends at its first failure, which its caller shows.
  void Failed(const Failure&) override {}

  // After the pause that follows a written file.
  void Paused() {
    if (error_count_ == 0) {
      summary_ = kNoErrorsText;
      displays_.Label1.SetText(summary_);
    }
  }

  // What the labels say at the end, as one sentence for a screen reader.
  std::string EndText() const {
    if (progress_.empty()) return summary_;
    return summary_.empty() ? progress_ : progress_ + ". " + summary_;
  }

 private:
  const MainDisplays& displays_;
  const size_t total_;
  const TellReaders& tell_;
  size_t error_count_ = 0;
  std::string progress_;
  std::string summary_;
};

}  // namespace

std::string ShowFiles(const MainDisplays& displays, const Folder& folder) {
  ListedFiles files;
  try {
    files = ListInputFiles(folder, WithoutFiles::kFailure);
  } catch (const Failure&) {
    // A listing cut short is no listing: the list is left as for a directory
    // without input files.
    displays.ListBox1.SetEntries({ListedFile{}});
    throw;
  }
  const size_t count = files.size();
  displays.ListBox1.SetEntries(std::move(files));
  std::string count_text = FileCountText(count);
  displays.Memo1.SetText(count_text);
  displays.Button1.SetEnabled(true);
  return count_text;
}

std::string ConvertFiles(const MainDisplays& displays, const Folder& folder, const PauseAfterWrittenFile& pause,
                         const TellReaders& tell) {
  displays.Memo1.Clear();
  displays.Memo2.Clear();
  displays.Memo3.Clear();
  displays.Label1.SetText("");
  const ListedFiles& entries = displays.ListBox1.Entries();
  const bool no_file = IsNoFileEntry(entries);
  static const ListedFiles kNoFiles;
  const ListedFiles& files = no_file ? kNoFiles : entries;
  ShownReport shown(displays, files.size(), tell);
  TextDisplaySink converted_lines(displays.Memo2);
  ConvertFilesInTurn(
      files, RunFolders{folder, folder}, &converted_lines,
      [&] {
        if (!pause()) return false;
        shown.Paused();
        return true;
      },
      shown, {});
  if (no_file) NamingFailures("", kReadStep, ThrowFileNotFound);
  return shown.EndText();
}

std::string WrittenFileText(const std::string& output_name) { return output_name + " written"; }

std::string RejectedFileText(const std::string& listed_name) { return listed_name + " rejected"; }

std::string ProgressText(size_t position, size_t total) {
  return std::to_string(position + 1) + "/" + std::to_string(total) + "  done";
}

}  // namespace morvane
