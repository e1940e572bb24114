// SPDX-License-Identifier: MIT
#pragma once

// Folders and the files in them: listing, names, input files, the checks
// and clean-ups a run makes in the folder it writes.
//
// Names: a *disk name* is how a directory entry's name is held and opened: on
// POSIX its bytes as they are, on Windows the UTF-8 form of its UTF-16 name,
// so that every name opens. The *listed name* shown to the user is
// single-byte text (on Windows in the ANSI code page).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane {

// An open folder, whose entries the program reads and writes by their names
// in it: below the windows and the batch tool, nothing works on the
// process's current directory.
class Folder {
 public:
  // Opens the folder at `path` (relative to the current directory at the
  // call). Throws IoError where it is missing or may not be entered, as
  // changing into it would.
  static Folder Open(const std::string& path);
  // Opens the folder `name` of `parent` as it is there, never through a
  // link: a symbolic link (on Windows also a junction or any other reparse
  // point) is refused with IoError "Invalid filename".
  static Folder OpenSubfolder(const Folder& parent, const std::string& name);
  // The same, or none where `parent` has no entry of that name.
  static std::optional<Folder> OpenSubfolderIfThere(const Folder& parent, const std::string& name);
  // The same, after making it where there is nothing of that name, with the
  // mode a new folder gets there (on POSIX 0777 less the umask).
  static Folder MakeSubfolder(const Folder& parent, const std::string& name);
  // A folder that a dry run would make: it has its path and nothing in
  // it, and no call may read or write it (each such call fails).
  static Folder ToBeMade(std::string path);
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&&) = delete;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  // Its full path, as messages name it.
  const std::string& path() const { return path_; }
  // False for a folder ToBeMade.
  bool made() const { return !system_path_.empty(); }

 private:
  // The system's hold on it stays the platform layer's own.
  friend struct FolderAccess;
  Folder(std::string path, std::string system_path, std::intptr_t handle)
      : path_(std::move(path)), system_path_(std::move(system_path)), handle_(handle) {}
  std::string path_;
  // Its full path in the system's own form: on Windows the "\\?\" form;
  // on POSIX the path.
  std::string system_path_;
  // An open directory: a descriptor on POSIX, a HANDLE on Windows.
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
// The folder that holds the folder at `resolved_path` (a full path as
// ResolvedPathOf gives it, a root's with its separator); empty for a root.
std::string FolderAbove(const std::string& resolved_path);

// Calls visit(disk name) for every entry of the folder but "." and "..",
// in the order the directory yields them. A directory that cannot be opened
// or read throws IoError, so that a listing cut short never passes for a
// whole one.
void ForEachDirectoryEntry(const Folder& folder, const std::function<void(std::string_view)>& visit);
// The same for the entries that are folders themselves: neither links to
// folders nor, on Windows, junctions or other reparse points.
void ForEachSubfolder(const Folder& folder, const std::function<void(std::string_view)>& visit);

// The listed name of an entry: its name as single-byte text, a-z upper-cased.
std::string ListedNameOf(std::string_view disk_name);
// Whether the listed names are the disk names with a-z upper-cased and
// nothing else changed (POSIX), so that disk names compared with a-z
// folded are in the listed names' order; on Windows they are in the ANSI
// code page, whose order is not UTF-8's.
bool ListedNamesOnlyUpperCaseAToZ();

// A name as the file system compares names without regard to case: a-z
// folded on POSIX (the program's own rule there), all of Unicode on Windows.
std::string CaseBlindName(std::string_view disk_name);
// What makes two names one entry: the bytes on POSIX, the case-blind name on
// Windows.
std::string EntryIdentity(std::string_view disk_name);

// Whether the name can be another entry's 8.3 short name, which a listing
// of long names does not show (Windows: it holds a "~"; never on POSIX).
bool MayBeAnotherEntrysShortName(std::string_view disk_name);

// When a file was last modified, as finely as the file system keeps it
// (nanoseconds on Linux, 100 ns on Windows), in the system's own units, for
// comparisons only.
struct ModificationTime {
  int64_t seconds = 0;
  int64_t fraction = 0;  // below the second, in the system's unit
  bool NotBefore(const ModificationTime& other) const {
    return seconds != other.seconds ? seconds > other.seconds : fraction >= other.fraction;
  }
  friend bool operator==(const ModificationTime&, const ModificationTime&) = default;
};
// What the file an entry names is (a link followed), as a run that
// converts only what changed needs to know it: when it was last modified,
// whether it is a regular file, and which file it is.
struct EntryStatus {
  ModificationTime modified;
  bool regular = false;  // not a folder, a FIFO or a device
  // With `file`, what makes it one file whatever its names (a hard link
  // is the same file): the device and the inode on POSIX, the volume and
  // the file index on Windows.
  uint64_t device = 0;
  uint64_t file = 0;
  uint64_t size = 0;  // in bytes
  bool SameFileAs(const EntryStatus& other) const { return device == other.device && file == other.file; }
};
// None where there is no such file. Throws IoError on other errors.
std::optional<EntryStatus> StatusOf(const Folder& folder, const std::string& disk_name);
// The same of the folder itself: two folders are one where SameFileAs
// holds, whatever paths reached them.
EntryStatus StatusOfFolder(const Folder& folder);

// Whether the open folder was removed (no name is left for it, or on
// Windows its removal waits for the last handle), whatever now has its
// path. A failure to ask throws IoError.
bool FolderWasRemoved(const Folder& folder);
inline constexpr std::string_view kFolderRemovedMessage = "The folder was removed";

// What a lookup of an entry finds, in one call to the system: whether it
// exists (a link counts, whatever it points to) and, where the lookup gives
// it at no cost and the entry is no link, the status that StatusOf would
// give (on Windows, never: a directory's listing may hold an older time
// than the file's own).
struct EntryLookup {
  bool exists = false;
  std::optional<EntryStatus> status;
};
EntryLookup LookUpEntry(const Folder& folder, const std::string& disk_name);
inline bool EntryExists(const Folder& folder, const std::string& disk_name) {
  return LookUpEntry(folder, disk_name).exists;
}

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
  // Keeps writers from opening it until it is closed: on Linux a read
  // lease (a writer's open waits for its close), on Windows its opening,
  // which shares no write access, already does. kHasWriter where a writer
  // has it open now; kNotHeld where the system gives this process no lease
  // (another user's file, a file system without leases). Throws IoError.
  enum class Hold { kHeld, kHasWriter, kNotHeld };
  Hold HoldAgainstWriters();
  // Whether a writer has changed it (its data, its size) since it was
  // opened; never on Windows, where no writer may open it meanwhile.
  // Throws IoError.
  bool ChangedSinceOpened() const;
  void Close();  // throws IoError

 private:
  explicit InputFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
  uint64_t size_ = 0;
  ModificationTime changed_;  // on POSIX, when its inode last changed, at its opening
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
// Whether a listing's entry may be such a temporary, by its name.
bool MayBeTemporaryLeftBehind(std::string_view name);
// The same removal, of the entries that a listing of the folder just gave
// and MayBeTemporaryLeftBehind let through: the folder is not listed again.
void RemoveTemporariesLeftBehind(const Folder& folder, const std::vector<std::string>& listed);

// Flushes the folder itself, so that its renames are on disk.
void FlushDirectory(const Folder& folder);

}  // namespace morvane
