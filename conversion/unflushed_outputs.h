// SPDX-License-Identifier: MIT
#pragma once

// Where a run named new outputs before their data was on disk, kept on
// disk beside the program's state so that a later --update does not take
// what a power cut left of them (an empty file, half of one) for up to
// date.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversion_run.h"
#include "folder.h"

namespace morvane {

// One output folder's record: since when runs named outputs there (and,
// for a tree, in its subfolders) whose data they left to the system, and
// in which span of the system's write-back (a boot, a mounting).
struct UnflushedRecord {
  std::string path;      // the output folder, resolved
  std::string span;      // WriteBackSpan::identity at the first such run
  ModificationTime since;
  bool tree = false;
};

// The record a run that leaves new outputs' data to the system keeps for
// its output folder: made on disk, once, before its first such output
// takes its name.
class RecordOfUnflushedOutputs : public UnflushedNaming {
 public:
  RecordOfUnflushedOutputs(const Folder& output_folder, bool tree) : folder_(output_folder), tree_(tree) {}
  // False where no record could be kept (no state folder may be made, a
  // record of an earlier boot is still there): the run then flushes.
  bool RecordedBeforeNaming() override;

 private:
  bool Record();

  const Folder& folder_;
  const bool tree_;
  std::optional<bool> recorded_;
};

// What an update run over an output folder (and its subfolders, for a
// tree) learns from the records: which outputs may be incomplete, and,
// once it has converted them again, which records it may drop.
class DoubtsOfUnflushedOutputs {
 public:
  // Reads the records that concern the folder. Throws Failure.
  DoubtsOfUnflushedOutputs(const Folder& output_folder, bool tree);

  // The spans of modification times in which outputs of the folder at
  // `below` (names of subfolders from the output folder) may be
  // incomplete.
  std::vector<DoubtfulSpan> SpansFor(const std::vector<std::string>& below) const;

  // After the run converted every doubtful output again (each flushed, as
  // an update run flushes them): drops the records it covered. Those of
  // this span are dropped only where the file system could be flushed
  // first. Throws Failure.
  void Settled();

 private:
  const Folder& folder_;
  const bool tree_;
  std::string path_;
  std::string span_;
  ModificationTime boot_started_;
  std::vector<std::pair<std::string, UnflushedRecord>> records_;  // by file name
};

// What a batch run over an output folder (with its subfolders, for a tree)
// does about outputs whose data runs leave to the system: a run without
// update or sync keeps a record before it names any; an update run doubts
// what the records name and, once it has converted that again, settles
// them.
class UnflushedOutputsOfRun {
 public:
  // Reads the records for an update run. Throws Failure.
  UnflushedOutputsOfRun(const Folder& output_folder, bool tree, const RunOptions& options);
  // Sets `options` for the run of the folder at `below` (names of
  // subfolders from the output folder).
  void Apply(RunOptions& options, const std::vector<std::string>& below) const;
  // Every file of the run was converted, judged or left up to date: the
  // records it settled go. Throws Failure.
  void Succeeded();

 private:
  std::unique_ptr<RecordOfUnflushedOutputs> record_;
  std::unique_ptr<DoubtsOfUnflushedOutputs> doubts_;
};

}  // namespace morvane
