// SPDX-License-Identifier: MIT
#pragma once

// Everything the converter and the batch tool ask of the operating system,
// in one small interface. CMake builds one of its two implementations:
// platform_posix.cpp or platform_win32.cpp.
//
// Names: a *disk name* is how a directory entry's name is held and opened: on
// POSIX its bytes as they are, on Windows the UTF-8 form of its UTF-16 name,
// so that every name opens. The *listed name* shown to the user is
// single-byte text (on Windows in the ANSI code page).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "byte_sink.h"

namespace morvane {

// The user-facing message for one of the system's error codes (errno, or
// GetLastError on Windows); throws nothing.
std::string MessageForErrorCode(int error_code);
// The system's own text for an error code (strerror, FormatMessage), or
// empty.
std::string SystemErrorText(int error_code);
// Throws the IoError for the last error of the system.
[[noreturn]] void ThrowLastIoError();
// Throws the system's IoError for a file that is not there.
[[noreturn]] void ThrowFileNotFound();

// Makes sure the standard input, output and error are open (on the null
// device where they are not) before the program opens any file, so that no
// file it opens can be taken for one of them; throws IoError.
void EnsureStandardStreamsOpen();

// An open folder, whose entries the program reads and writes by their names
// in it: below the windows and the batch tool, nothing works on the
// process's current directory.
class Folder {
 public:
  // Opens the folder at `path` (relative to the current directory at the
  // call). Throws IoError where it is missing or may not be entered, as
  // changing into it would.
  static Folder Open(const std::string& path);
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&&) = delete;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  // Its full path, as messages name it.
  const std::string& path() const { return path_; }
  // The system's hold on it: a descriptor of the directory on POSIX, used
  // with the *at() calls; on Windows none (-1).
  std::intptr_t handle() const { return handle_; }
  // Its full path in the system's own form: on Windows the "\\?\" form of
  // the path, which the entries' names are appended to; on POSIX the path.
  const std::string& system_path() const { return system_path_; }

 private:
  Folder(std::string path, std::string system_path, std::intptr_t handle)
      : path_(std::move(path)), system_path_(std::move(system_path)), handle_(handle) {}
  std::string path_;
  std::string system_path_;
  std::intptr_t handle_;
};

// What a path given by the user names: nothing, a folder, or something else
// (a file, a device).
enum class PathKind { kMissing, kFolder, kOther };
PathKind KindOfPath(const std::string& path);
// The folder a path to a file lies in, as a path to change to: the path up
// to its last separator, or "." for a bare name.
std::string FolderPartOf(const std::string& path);
// The path of the entry `name` of `folder`.
std::string PathInFolder(const std::string& folder, const std::string& name);

// Calls visit(disk name) for every entry of the folder but "." and "..",
// in the order the directory yields them. Returns false if the directory
// cannot be opened; an error while reading it is an IoError.
bool ForEachDirectoryEntry(const Folder& folder, const std::function<void(std::string_view)>& visit);

// The listed name of an entry: its name as single-byte text, a-z upper-cased.
std::string ListedNameOf(std::string_view disk_name);

// A name as the file system compares names without regard to case: a-z
// folded on POSIX (the program's own rule there), all of Unicode on Windows.
std::string CaseBlindName(std::string_view disk_name);
// What makes two names one entry: the bytes on POSIX, the case-blind name on
// Windows.
std::string EntryIdentity(std::string_view disk_name);

// Whether the name can be another entry's 8.3 short name, which a listing
// of long names does not show (Windows: it holds a "~"; never on POSIX).
bool MayBeAnotherEntrysShortName(std::string_view disk_name);

// Whether an entry of that name exists (a link counts, whatever it points to).
bool EntryExists(const Folder& folder, const std::string& disk_name);

// A regular file open for reading, closed when it goes.
class InputFile {
 public:
  // Refuses anything but a regular file (directory, FIFO, device) with
  // "File access denied" rather than read or wait on it; others may read it
  // meanwhile.
  static InputFile Open(const Folder& folder, const std::string& disk_name);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Reads up to `capacity` bytes; 0 at the end. Throws IoError.
  size_t Read(char* buffer, size_t capacity);
  // Its size when it was opened.
  uint64_t size() const { return size_; }
  void Close();  // throws IoError

 private:
  InputFile(std::intptr_t handle, uint64_t size) : handle_(handle), size_(size) {}
  std::intptr_t handle_;
  uint64_t size_;
};

class BackgroundWriter;

// How an output's data is brought to disk before it takes its name.
enum class Flush {
  kAlways,       // flushed on its own, whether it replaces a file or not
  kIfReplacing,  // flushed on its own where it replaces a file: an existing
                 // output is only ever replaced by data that is on disk
  kAlreadyDone,  // the caller flushed the file's data (FlushData)
};

// A new output file in a folder that takes the place of its
// target only once it is complete, all or nothing. Until then it has no name
// where the system allows (an unnamed file, which the system discards by
// itself however the process ends), else a hidden temporary name that is
// removed if the process is interrupted. Destroyed without PlaceAs, it is
// discarded and the target stays exactly as it was. Others may read the
// file meanwhile.
class OutputFile : public ByteSink {
 public:
  // `checked_target`, when given, is checked to be replaceable (see
  // CheckReplaceable) before the first byte is written.
  explicit OutputFile(const Folder& folder, std::string checked_target = {});
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() override;

  void Write(std::string_view bytes) override;
  // Waits until every byte is written; the converter's buffers may go then.
  void Finish();
  // Brings the finished file's data to disk, so that PlaceAs need not
  // (Flush::kAlreadyDone); a failure names `target`, the output it is for.
  void FlushData(const std::string& target);
  // Gives the file up: waits for any write under way to end.
  void Abandon();
  // Puts the finished file in place as `target`: it takes the permission
  // bits (attributes on Windows) and, where the process may, the owner of the
  // regular file it replaces. Throws IoError; the target then stays as it
  // was. `target_seen_missing`: the caller found no entry of that name; the
  // file then takes it in one step unless one has appeared since.
  void PlaceAs(const std::string& target, Flush flush, bool target_seen_missing = false);

  // The system's side of the file, kept by the platform layer: it makes the
  // file, writes pieces of it, and discards it when it goes unplaced.
  struct State;
  struct StateDeleter {
    void operator()(State* state) const;
  };

 private:
  const Folder& folder_;
  std::string checked_target_;
  std::unique_ptr<State, StateDeleter> state_;
  uint64_t written_ = 0;
  bool writes_here_ = false;  // no writing thread could be started
  std::unique_ptr<BackgroundWriter> writer_;  // after state_: it goes first
};


// The folder where scratch files are made, as the user knows it (TMPDIR or
// /tmp; on Windows the user's temporary folder).
std::string ScratchDirectory();

// A private temporary file that nobody else can open, gone when it is
// closed however the process ends (unnamed, or removed at once, where the
// system allows). The windows keep what their memos show in one.
class ScratchFile {
 public:
  ScratchFile();  // throws IoError
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();

  // Both throw IoError; Read fills `buffer` completely or throws.
  void Write(uint64_t offset, std::string_view bytes);
  void Read(uint64_t offset, char* buffer, size_t length) const;

 private:
  std::intptr_t handle_;
};

// Refuses, with the error code's IoError, a target that is a directory or a
// read-only file: such a file is never replaced, whoever runs the program. A
// symbolic link is judged by itself, not by what it points to.
void CheckReplaceable(const Folder& folder, const std::string& target);

// Removes from the folder the hidden temporary files that runs
// of processes that no longer exist left behind: what a kill that no
// program can catch (SIGKILL, TerminateProcess) may leave on a file system
// without unnamed files, or on Windows between a file's delete being taken
// back and its rename. A temporary of a process that is alive stays, and
// so does one that cannot be removed. Throws IoError where the folder
// cannot be read.
void RemoveTemporariesLeftBehind(const Folder& folder);

// Flushes the folder itself, so that its renames are on disk.
void FlushDirectory(const Folder& folder);

// Gives the threads the process starts from now on stacks of a size that
// suits the converter's (1 MiB) instead of the system's default (8 MiB on
// Linux), so that under a memory limit their stacks leave room for their
// buffers. Call it before any thread starts.
void UseSmallThreadStacks();

// The processors this process may run on (at least 1).
unsigned UsableProcessorCount();
// How many files this process may have open at once.
size_t OpenFileLimit();

// Ends the process there and then with `status`: no destructor and no
// handler runs, and no file is flushed.
[[noreturn]] void EndProcessNow(int status);

// For the batch tool: its arguments after the program's name, as UTF-8 on
// Windows (read as UTF-16); and its report and messages, written so that a
// console shows the names right (UTF-16 to a Windows console, the bytes as
// they are elsewhere). WriteOutput throws IoError when the text cannot be
// written.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
enum class Stream { kOutput, kError };
// A report read by a pipe that has closed (`morvane-convert | head -1`) makes
// WriteOutput fail like any other write instead of ending the process.
void ReportClosedPipesAsWriteFailures();
// A console's interrupt (Ctrl+C, Ctrl+Break, its closing, logoff, shutdown)
// ends the process with `exit_status`, never halfway through putting a file
// in place, and leaves no temporary file (on POSIX the signal does that).
void EndOnConsoleInterrupt(int exit_status);
void WriteOutput(Stream stream, std::string_view text);

}  // namespace morvane
