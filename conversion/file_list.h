// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ascii_case.h"
#include "folder.h"
#include "listed_files.h"
#include "packed_strings.h"

namespace morvane {

inline constexpr std::string_view kInputExtension = ".aqi";
inline constexpr std::string_view kOutputExtension = ".txt";

// Whether the name ends in ".aqi", in any letter case.
bool HasInputExtension(std::string_view name);

// What a folder without input files is to the one who lists it: a folder
// to wait in (the watch), or a failure (a run, "Show files").
enum class WithoutFiles { kEmptyList, kFailure };

// The file list for a folder: every ".aqi" entry of the directory (files,
// directories, hidden entries alike) with its listed (upper-cased) form,
// ordered by the listed names' bytes with a-z folded to upper case; names
// equal under the fold keep the directory's order. A folder that cannot be
// read throws Failure naming the folder; so does one without input files,
// where `without_files` says it is a failure (NoInputFilesMessage).
// With `other_entries`, the one listing also gives it every other entry,
// then its end: a run beside its inputs reads the folder once.
class OtherEntries {
 public:
  virtual ~OtherEntries() = default;
  virtual void Listed(std::string_view entry) = 0;
  virtual void ListingEnded() = 0;
};
ListedFiles ListInputFiles(const Folder& folder, WithoutFiles without_files,
                           OtherEntries* other_entries = nullptr);

// The input files among disk names (those ending in ".aqi"), as the list
// shows them, in the order given.
ListedFiles InputFilesAmong(const std::vector<std::string>& disk_names);

// The text of the file count: 3 ".aqi" files.
std::string FileCountText(size_t count);

// The failure message of a directory without input files.
std::string NoInputFilesMessage(std::string_view directory);

// The stem (the listed name less its last 4 bytes) and the output file name.
std::string StemOf(std::string_view listed_name);
std::string OutputNameOf(std::string_view listed_name);
// The disk name of the output file of an input file: its stem with a-z
// upper-cased plus ".txt" (where names are bytes, the output name itself).
std::string OutputDiskNameOf(std::string_view input_disk_name);

// Chooses the entry of the output folder each output of a run goes to. The
// folder is read once, when a name is first looked up, and kept current with
// Add as the run writes files, so a run costs time in proportion to its
// entries.
class OutputNames {
 public:
  explicit OutputNames(const Folder& folder) : folder_(folder) {}

  // The entry the output named `wanted` goes to: the entry of exactly that
  // name if there is one, else the single entry that matches it without
  // regard to case (as the file system sees case), else `wanted` itself (a
  // new file). Throws IoError when
  // the directory cannot be read. `exists` tells whether the chosen entry
  // exists.
  // `status`, when given, gets the chosen entry's status where the lookup
  // gave it (see LookUpEntry), else none.
  std::string Resolve(const std::string& wanted, bool& exists, std::optional<EntryStatus>* status = nullptr);
  std::string Resolve(const std::string& wanted) {
    bool exists = false;
    return Resolve(wanted, exists);
  }
  // An entry that the run has just written.
  void Add(std::string_view name);
  // The folder's entries as a whole listing of it gives them, one by one,
  // then its end: the names are read, and no listing of their own follows.
  void Listed(std::string_view entry);
  void ListingEnded() { loaded_ = true; }

 private:
  // The names are held once, packed, under the hash of their case-blind
  // form: about 28 bytes a name where a hash map of names to names took
  // 120, in a folder of a million outputs.
  static uint64_t HashOf(std::string_view case_blind_name);
  void Insert(std::string_view name);
  // Calls visit(name) for each name whose case-blind form is `case_blind`
  // (whose hash is `hash`).
  template <class Visit>
  void ForEachNameLike(const std::string& case_blind, uint64_t hash, Visit&& visit) const;

  const Folder& folder_;
  bool loaded_ = false;
  PackedStrings names_;
};

}  // namespace morvane
