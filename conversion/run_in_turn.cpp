// SPDX-License-Identifier: MIT
// The runs that take one file at a time: the window's, and the dry run.
#include <algorithm>
#include <climits>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "conversion_run.h"
#include "failure.h"
#include "file_converter.h"
#include "folder.h"
#include "output_file.h"
#include "process.h"

#include "run_core.h"

namespace morvane {

namespace {

// Takes converted bytes and keeps none: a dry run only judges each file.
class DroppingSink : public ByteSink {
 public:
  void Write(std::string_view) override {}
};

}  // namespace

void ConvertFilesInTurn(const ListedFiles& files, const RunFolders& folders, ByteSink* converted_lines,
                        const PauseAfterWrittenFile& after_written, RunReport& report, const RunOptions& options) {
  const RunContext run{folders, options};
  RemoveLeftovers(run);
  RunCore core(run, files, report);
  ConversionWorkspace workspace;
  // Each file is put in place and flushed, under its name, before it is
  // told.
  EachFileInTurn(
      files, core,
      [&](FileJob& job) {
        Convert(job, run, {true, converted_lines}, workspace);
        if (job.failure || !job.converted.accepted) return;
        core.Place(job, Flush::kAlways);
        core.FlushRenames();
      },
      after_written);
}

void CheckFiles(const ListedFiles& files, const RunFolders& folders, RunReport& report,
                const RunOptions& options) {
  const RunContext run{folders, options};
  RunCore core(run, files, report);
  ConversionWorkspace workspace;
  EachFileInTurn(
      files, core,
      [&](FileJob& job) {
        DroppingSink dropped;
        FileConverter converter(StemOf(job.file.listed_name()), dropped, workspace.output);
        job.converted.accepted = ReadThrough(run, job, converter, workspace.input.get());
        // What the run would refuse to replace (read-only, a folder,
        // another file's short name, which no listing shows) is refused
        // here too.
        if (job.converted.accepted && folders.outputs.made() &&
            (job.output_exists || MayBeAnotherEntrysShortName(job.output_name))) {
          NamingFailures(job.output_name, kWriteStep, [&] { CheckReplaceable(folders.outputs, job.output_name); });
        }
      },
      [] { return true; });
}

}  // namespace morvane
