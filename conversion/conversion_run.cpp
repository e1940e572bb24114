#include "conversion_run.h"

#include <map>
#include <memory>

#include "failure.h"
#include "file_converter.h"
#include "posix_file.h"

namespace morvane {

namespace {

// Hands converted bytes to both the output file and the display.
class TeeSink : public ByteSink {
 public:
  TeeSink(ByteSink& first, ByteSink* second) : first_(first), second_(second) {}
  void Write(std::string_view bytes) override {
    first_.Write(bytes);
    if (second_ != nullptr) second_->Write(bytes);
  }

 private:
  ByteSink& first_;
  ByteSink* second_;
};

class TextDisplaySink : public ByteSink {
 public:
  explicit TextDisplaySink(TextDisplay& display) : display_(display) {}
  void Write(std::string_view bytes) override { display_.Append(bytes); }

 private:
  TextDisplay& display_;
};

}  // namespace

bool ConvertFile(const std::string& input_name, std::string_view stem, const std::string& output_name,
                 ByteSink* converted_lines) {
  FileDescriptor input = OpenRegularFileForReading(input_name);
  ReplacingFile output(output_name);
  TeeSink sink(output, converted_lines);
  FileConverter converter(stem, sink);
  // On a failure, the output stops using the converter's buffers before
  // they go.
  struct AbandonOnFailure {
    ReplacingFile& output;
    ~AbandonOnFailure() { output.Abandon(); }
  } abandon_on_failure{output};
  const std::unique_ptr<char[]> buffer(new char[kInputBufferSize]);
  for (;;) {
    const size_t got = ReadSome(input.get(), buffer.get(), kInputBufferSize);
    if (got == 0 || !converter.Feed(std::string_view(buffer.get(), got))) break;
  }
  const bool accepted = converter.Finish();
  input.Close();
  if (accepted) output.Commit();
  return accepted;
}

std::string ErrorSummaryText(size_t error_count) { return "Errors in " + std::to_string(error_count) + " files"; }

std::string ProgressText(size_t position, size_t total) {
  return std::to_string(position + 1) + "/" + std::to_string(total) + "  done";
}

void ShowFiles(const MainDisplays& displays) {
  std::vector<ListedFile> files = ListInputFiles();
  const bool found = !files.front().listed_name.empty();
  const size_t count = files.size();
  displays.ListBox1.SetEntries(std::move(files));
  if (!found) throw Failure(NoInputFilesMessage(GetCurrentDir()));
  displays.Memo1.SetText(FileCountText(count));
  displays.Button1.SetEnabled(true);
}

void ConvertFiles(const MainDisplays& displays, const PauseAfterWrittenFile& pause) {
  displays.Memo1.Clear();
  displays.Memo2.Clear();
  displays.Memo3.Clear();
  displays.Label1.SetText("");
  size_t error_count = 0;
  const size_t total = displays.ListBox1.Entries().size();
  TextDisplaySink converted_lines(displays.Memo2);
  // Output name -> the input file that wrote it in this run.
  std::map<std::string, std::string> written_by;
  for (size_t position = 0; position < total; ++position) {
    const ListedFile file = displays.ListBox1.Entries().at(position);
    const std::string output_name = ResolveOutputName(OutputNameOf(file.listed_name));
    if (const auto earlier = written_by.find(output_name); earlier != written_by.end()) {
      throw Failure("The files \"" + earlier->second + "\" and \"" + file.disk_name + "\" would both be converted to \"" +
                    output_name + "\"");
    }
    if (!ConvertFile(file.disk_name, StemOf(file.listed_name), output_name, &converted_lines)) {
      displays.Memo3.AppendLine(file.listed_name);
      ++error_count;
      displays.Label1.SetText(ErrorSummaryText(error_count));
    } else {
      written_by.emplace(output_name, file.disk_name);
      if (position != total - 1) displays.Memo2.Clear();
      displays.Memo4.AppendLine(OutputNameOf(file.listed_name));
      displays.Label2.SetText(ProgressText(position, total));
      if (!pause()) return;
    }
    if (error_count == 0) displays.Label1.SetText(kNoErrorsText);
  }
}

}  // namespace morvane
