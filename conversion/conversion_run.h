// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_sink.h"
#include "failure.h"
#include "file_list.h"
#include "packed_strings.h"
#include "folder.h"

namespace morvane {

inline constexpr std::string_view kNoErrorsText = "No errors found";

// Where a run reads its inputs and writes its outputs: one folder for both,
// or two. Where they are two, a failure names an input by its full path.
struct RunFolders {
  const Folder& inputs;
  const Folder& outputs;
};

// Called after each written file; returns false to stop the run there.
using PauseAfterWrittenFile = std::function<bool()>;

// Told, in list order, what became of each file (its position in the list),
// by the names on disk.
class RunReport {
 public:
  virtual ~RunReport() = default;
  virtual void Rejected(size_t position, const ListedFile& file) = 0;
  virtual void Written(size_t position, const ListedFile& file, const std::string& output_file) = 0;
  // Only in a run that keeps going after a file's failure.
  virtual void Failed(const Failure& failure) = 0;
  // Only in a run that converts what changed: the file's output is as new
  // as the file, and is left as it is.
  virtual void UpToDate(size_t /*position*/, const ListedFile& /*file*/, const std::string& /*output_file*/) {}
};

class OutputClaims;  // the outputs chosen so far, each with the input that writes it

// What the runs of several folders into one output folder share: the
// outputs claimed so far (no output is written twice), the folder's names,
// read once and kept current as the runs write, and the removal of what
// killed runs left there, done by the first run. A batch of N folders into
// one output folder then reads that folder once, not N times. Given the
// listing of the inputs where it is their own folder, it reads nothing
// itself.
class SharedOutputFolder : public OtherEntries {
 public:
  explicit SharedOutputFolder(const Folder& folder);
  SharedOutputFolder(const SharedOutputFolder&) = delete;
  SharedOutputFolder& operator=(const SharedOutputFolder&) = delete;
  ~SharedOutputFolder() override;

  OutputClaims& claims() { return *claims_; }
  OutputNames& names() { return names_; }
  // Removes what killed runs left in the folder, the first time only.
  void RemoveLeftovers();

  // The folder's listing, as the inputs' gave it.
  void Listed(std::string_view entry) override;
  void ListingEnded() override;

 private:
  const Folder& folder_;
  std::unique_ptr<OutputClaims> claims_;
  OutputNames names_;
  bool swept_ = false;
  // What may be leftovers, as a listing gave them, once it was whole.
  std::vector<std::string> listed_leftovers_;
  bool listed_whole_ = false;
};

// A span of modification times in which outputs may hold less than their
// whole conversion: a power cut may have dropped data that a run left to
// the system to write back. No end: up to now.
struct DoubtfulSpan {
  ModificationTime from;
  std::optional<ModificationTime> until;
  bool Holds(const ModificationTime& time) const {
    return time.NotBefore(from) && (!until || !time.NotBefore(*until));
  }
};

// Asked before a new output takes its name with its data left to the
// system (a run without update or sync): true where a record of it is on
// disk by then, for a later update run to find; else the run flushes the
// output's data first.
class UnflushedNaming {
 public:
  virtual ~UnflushedNaming() = default;
  virtual bool RecordedBeforeNaming() = 0;
};

struct RunOptions {
  // A file's failure is told to the report and the run goes on with the next
  // file; otherwise the first failure ends the run.
  bool keep_going = false;
  // What the run shares with other runs into its output folder (which must
  // be this one's folder); else it has its own.
  SharedOutputFolder* shared_output = nullptr;
  // Converts only what changed: an input whose output is there and was
  // modified no earlier than the input (as make and cp -u compare them) is
  // left alone and told as up to date. Every output's data then reaches the
  // disk before its name, so that a power cut leaves no named, empty output
  // that a later update run would take for up to date.
  bool update = false;
  // With update: outputs modified within any of these spans are converted
  // again, however new they are.
  std::vector<DoubtfulSpan> doubtful;
  // Every output, new or replacing, reaches the disk (its data, then its
  // name) before it is reported; otherwise new outputs' data is left to the
  // system to write back.
  bool sync = false;
  // Without update or sync, where given: see UnflushedNaming.
  UnflushedNaming* unflushed_naming = nullptr;
  // Counts the input bytes read, as they are read, for a display of the
  // run's progress that samples it from another thread.
  std::atomic<uint64_t>* bytes_read = nullptr;
  // The descriptors the caller holds open meanwhile (a watch's folders):
  // the run converts fewer files ahead, so that it stays within the
  // process's limit of open files beside them.
  size_t descriptors_held = 0;
  // Each input is read only as a whole version, as a watch hands them
  // over: one that a writer holds open when it is opened, or that changes
  // while it is read, is a failure (kInputBeingWrittenMessage,
  // kInputChangedMessage), and no writer may open it while it is read.
  // Otherwise an input is read up to the size it had when it was opened,
  // whoever writes it meanwhile.
  bool whole_versions_only = false;
};

// Whether a caller that holds `descriptors_held` descriptors open leaves
// a run room enough to convert files ahead within the process's limit.
bool LeavesRoomForARun(size_t descriptors_held);

// The run for a user who follows it: each file is converted when its turn
// comes, its converted bytes going to `converted_lines` (when given) as they
// are made, and an accepted file's output is put in place and flushed, with
// its name, before the report is told and `after_written` is called (false
// from it stops the run there). Unless it keeps going, it throws Failure at
// the first failure, which ends the run: no later file is put in place, and
// nothing unfinished is left on disk.
void ConvertFilesInTurn(const ListedFiles& files, const RunFolders& folders, ByteSink* converted_lines,
                        const PauseAfterWrittenFile& after_written, RunReport& report, const RunOptions& options);

// A dry run: each file is read and judged, and told to `report` as written
// (what the run would write) or rejected, but nothing is written. The
// output folder may be one still to be made (Folder::ToBeMade): every
// output is then a new file.
void CheckFiles(const ListedFiles& files, const RunFolders& folders, RunReport& report,
                const RunOptions& options);

// The same run for nobody watching (the batch tool): files are converted
// ahead on `threads` threads (at least one), each replacing output flushed
// to disk there, and outputs are put in place in list order. Only `report`
// is told.
void ConvertFilesAhead(const ListedFiles& files, const RunFolders& folders, unsigned threads,
                       RunReport& report, const RunOptions& options);

std::string ErrorSummaryText(size_t error_count);

}  // namespace morvane
