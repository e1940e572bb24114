// SPDX-License-Identifier: MIT
#include "report_form.h"

#include <utility>

#include "json_text.h"
#include "command_conventions.h"
#include "conversion_run.h"

namespace morvane {

namespace {

class TextForm : public ReportForm {
 public:
  explicit TextForm(BatchReporter& reporter) : reporter_(reporter) {}

  void Heading(const std::string& folder, bool first) override {
    if (!first) reporter_.PrintLine("", "");
    reporter_.PrintLine("", ReportedName(folder) + ":");
  }
  void Listing(const std::string&, size_t files) override { reporter_.PrintLine("", FileCountText(files)); }
  void Written(const std::string&, const ListedFile&, const std::string& output, bool dry_run) override {
    reporter_.PrintLine(dry_run ? "Would write: " : "Written: ", ReportedName(output));
  }
  void Rejected(const std::string&, const ListedFile& input) override {
    reporter_.PrintLine("Rejected: ", ReportedName(input.disk_name));
  }
  void UpToDate(const std::string&, const ListedFile&, const std::string& output) override {
    reporter_.PrintLine("Up to date: ", ReportedName(output));
  }
  void Failed(const std::string&, const Failure& failure) override { reporter_.PrintFailure(failure); }
  void FolderSummary(const std::string&, const Summary& summary) override {
    std::string text = summary.errors == 0 ? std::string(kNoErrorsText) : ErrorSummaryText(summary.errors);
    if (summary.up_to_date) text += "; " + std::to_string(*summary.up_to_date) + " up to date";
    reporter_.PrintLine("", text);
  }
  void End(int) override {}

 private:
  BatchReporter& reporter_;
};

class JsonForm : public ReportForm {
 public:
  JsonForm(BatchReporter& reporter, std::string output_dir) : reporter_(reporter), output_dir_(std::move(output_dir)) {}

  void Heading(const std::string&, bool) override {}
  void Listing(const std::string& folder, size_t files) override {
    Print(Event("listing", folder).Key("files").Number(files));
  }
  void Written(const std::string& folder, const ListedFile& input, const std::string& output, bool dry_run) override {
    Print(Event(dry_run ? "would_write" : "written", folder)
              .Key("input").Text(input.disk_name)
              .Key("output_folder").Text(OutputFolder(folder))
              .Key("output").Text(output));
  }
  void Rejected(const std::string& folder, const ListedFile& input) override {
    Print(Event("rejected", folder).Key("input").Text(input.disk_name));
  }
  void UpToDate(const std::string& folder, const ListedFile& input, const std::string& output) override {
    Print(Event("up_to_date", folder)
              .Key("input").Text(input.disk_name)
              .Key("output_folder").Text(OutputFolder(folder))
              .Key("output").Text(output));
  }
  void Failed(const std::string& folder, const Failure& failure) override {
    reporter_.PrintFailure(failure);
    JsonObject object = Event("failed", folder);
    if (!failure.file().empty()) {
      object.Key(failure.about_folder() ? "failed_folder" : "file").Text(failure.file()).Key("step").Text(failure.step());
    }
    Print(object.Key("reason").Text(FailureReason(failure)));
  }
  void FolderSummary(const std::string& folder, const Summary& summary) override {
    JsonObject object = Event("summary", folder);
    object.Key("errors").Number(summary.errors);
    if (summary.up_to_date) object.Key("up_to_date").Number(*summary.up_to_date);
    Print(object.Key("status").Number(static_cast<uint64_t>(summary.status)));
  }
  void End(int status) override { Print(JsonObject().Key("event").Text("end").Key("status").Number(static_cast<uint64_t>(status))); }

 private:
  // A folder operand as the objects name it: "." for none.
  static std::string_view Operand(const std::string& folder) { return folder.empty() ? std::string_view(".") : folder; }
  static JsonObject Event(std::string_view event, const std::string& folder) {
    JsonObject object;
    object.Key("event").Text(event).Key("folder").Text(Operand(folder));
    return object;
  }
  void Print(const JsonObject& object) { reporter_.PrintLine("", object.Finish()); }
  // Where a folder's outputs go: the -o folder, or the folder itself.
  std::string_view OutputFolder(const std::string& folder) const {
    return output_dir_.empty() ? Operand(folder) : std::string_view(output_dir_);
  }

  BatchReporter& reporter_;
  const std::string output_dir_;
};

}  // namespace

std::unique_ptr<ReportForm> TextReportForm(BatchReporter& reporter) { return std::make_unique<TextForm>(reporter); }

std::unique_ptr<ReportForm> JsonReportForm(BatchReporter& reporter, const std::string& output_dir) {
  return std::make_unique<JsonForm>(reporter, output_dir);
}

}  // namespace morvane
