// SPDX-License-Identifier: MIT
#include "report_form.h"

#include <utility>

#include "json_text.h"
#include "command_conventions.h"
#include "conversion_run.h"

namespace morvane {

namespace {

// Tells the events of a run as lines through a BatchReporter, either as text to be read or as one
// JSON object a line. Callers get one of the two forms from the functions at the end and use it
// through ReportForm alone. Both forms keep nothing but a reference to the reporter, which must
// outlive them, so the lines come out in the order of the calls. Failures go through PrintFailure
// in both; the JSON form adds an object for each.
class TextForm : public ReportForm {
 public:
  explicit TextForm(BatchReporter& reporter) : reporter_(reporter) {}

  void Heading(const std::string& folder, bool first) override {
    // A blank line sets each report apart from the one before it, so the first has none.
    if (!first) reporter_.PrintLine("", "");
    reporter_.PrintLine("", ReportedName(folder) + ":");
  }
  void Listing(const std::string&, size_t files) override { reporter_.PrintLine("", FileCountText(files)); }
  void Written(const std::string&, const ListedFile&, const Output& output, bool dry_run) override {
    reporter_.PrintLine(dry_run ? "Would write: " : "Written: ", ReportedName(output.output));
  }
  void Rejected(const std::string&, const ListedFile& input) override {
    reporter_.PrintLine("Rejected: ", ReportedName(input.disk_name));
  }
  void UpToDate(const std::string&, const ListedFile&, const Output& output) override {
    reporter_.PrintLine("Up to date: ", ReportedName(output.output));
  }
  void Failed(const std::string&, const Failure& failure) override { reporter_.PrintFailure(failure); }
  void FolderSummary(const std::string&, const Summary& summary) override { RunSummary(summary); }
  void RunSummary(const Summary& summary) override {
    std::string text = summary.errors == 0 ? std::string(kNoErrorsText) : ErrorSummaryText(summary.errors);
    // A count of 0 is still told, as "; 0 up to date"; only a missing count leaves the words out.
    if (summary.up_to_date) text += "; " + std::to_string(*summary.up_to_date) + " up to date";
    reporter_.PrintLine("", text);
  }
  // The text report has no closing line; the status is left to the caller.
  void End(int) override {}

 private:
  BatchReporter& reporter_;
};

class JsonForm : public ReportForm {
 public:
  explicit JsonForm(BatchReporter& reporter) : reporter_(reporter) {}

  // No heading is needed, as the objects for folders name their folder themselves.
  void Heading(const std::string&, bool) override {}
  void Listing(const std::string& folder, size_t files) override {
    Print(Event("listing", folder).Key("files").Number(files));
  }
  void Written(const std::string& folder, const ListedFile& input, const Output& output, bool dry_run) override {
    // Names go in as their raw bytes, not through ReportedName as in the text form: JsonString
    // does the escaping, and a reader can get the exact name back.
    Print(Event(dry_run ? "would_write" : "written", folder)
              .Key("input").Text(input.disk_name)
              .Key("output_folder").Text(Operand(output.output_folder))
              .Key("output").Text(output.output));
  }
  void Rejected(const std::string& folder, const ListedFile& input) override {
    Print(Event("rejected", folder).Key("input").Text(input.disk_name));
  }
  void UpToDate(const std::string& folder, const ListedFile& input, const Output& output) override {
    Print(Event("up_to_date", folder)
              .Key("input").Text(input.disk_name)
              .Key("output_folder").Text(Operand(output.output_folder))
              .Key("output").Text(output.output));
  }
  void Failed(const std::string& folder, const Failure& failure) override {
    // Printed before the object, so the failure has been told even if writing the report then
    // throws.
    reporter_.PrintFailure(failure);
    JsonObject object = Event("failed", folder);
    // A failure without a file gives only its reason; "step" is written only beside the file or
    // folder it concerns.
    if (!failure.file().empty()) {
      object.Key(failure.about_folder() ? "failed_folder" : "file").Text(failure.file()).Key("step").Text(failure.step());
    }
    Print(object.Key("reason").Text(ReasonOf(failure)));
  }
  void FolderSummary(const std::string& folder, const Summary& summary) override {
    PrintSummary(Event("summary", folder), summary);
  }
  void RunSummary(const Summary& summary) override {
    // Built without Event: having no "folder" field is what tells the whole run's summary from a
    // folder's.
    JsonObject object;
    object.Key("event").Text("summary");
    PrintSummary(std::move(object), summary);
  }
  // Number takes unsigned values, so the status must not be negative: -1 would be written as
  // 18446744073709551615.
  void End(int status) override { Print(JsonObject().Key("event").Text("end").Key("status").Number(static_cast<uint64_t>(status))); }

 private:
  // A folder operand as the objects name it: "." for none.
  static std::string_view Operand(const std::string& folder) { return folder.empty() ? std::string_view(".") : folder; }
  // Starts an object with the two fields that events about a folder share. It is returned by value
  // because Key and Text return references to the local object.
  static JsonObject Event(std::string_view event, const std::string& folder) {
    JsonObject object;
    object.Key("event").Text(event).Key("folder").Text(Operand(folder));
    return object;
  }
  void Print(const JsonObject& object) { reporter_.PrintLine("", object.Finish()); }
  // Takes over an object already begun and adds the counts, with "status" last.
  void PrintSummary(JsonObject object, const Summary& summary) {
    object.Key("errors").Number(summary.errors);
    if (summary.up_to_date) object.Key("up_to_date").Number(*summary.up_to_date);
    Print(object.Key("status").Number(static_cast<uint64_t>(summary.status)));
  }

  BatchReporter& reporter_;
};

}  // namespace

std::unique_ptr<ReportForm> TextReportForm(BatchReporter& reporter) { return std::make_unique<TextForm>(reporter); }

std::unique_ptr<ReportForm> JsonReportForm(BatchReporter& reporter) { return std::make_unique<JsonForm>(reporter); }

}  // namespace morvane
