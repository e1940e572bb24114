// SPDX-License-Identifier: MIT
#include "file_list.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "failure.h"
#include "folder.h"
#include "system_errors.h"

namespace morvane {

namespace {

bool HasExtension(std::string_view name, std::string_view extension) {
  return name.size() >= extension.size() && EqualIgnoringCase(name.substr(name.size() - extension.size()), extension);
}

bool HasOutputExtension(std::string_view name) { return HasExtension(name, kOutputExtension); }

// Orders the files by their listed names: an order of places is sorted,
// then the names are packed again in that order.
void SortByListedNames(ListedFiles& files) {
  std::vector<uint32_t> order(files.size());
  for (size_t at = 0; at < order.size(); ++at) order[at] = static_cast<uint32_t>(at);
  if (ListedNamesOnlyUpperCaseAToZ()) {
    // The disk names sort as their listed names: nothing is made for it.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return FoldedLess(files.disk_name(a), files.disk_name(b)); });
  } else {
    StringsEndToEnd listed;
    listed.Reserve({files.size(), files.name_bytes()});
    for (size_t at = 0; at < files.size(); ++at) listed.Append(ListedNameOf(files.disk_name(at)));
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return FoldedLess(listed[a], listed[b]); });
  }
  ListedFiles sorted;
  sorted.Reserve({files.size(), files.name_bytes()});
  for (const uint32_t from : order) sorted.Add(files.disk_name(from));
  files = std::move(sorted);
}

}  // namespace

bool HasInputExtension(std::string_view name) { return HasExtension(name, kInputExtension); }

ListedFiles ListInputFiles(const Folder& folder, WithoutFiles without_files, OtherEntries* other_entries) {
  // Ordered by the names as the list shows them (single-byte text), which
  // on Windows is not the order of their UTF-8 disk names.
  ListedFiles files;
  // A folder that cannot be read is a failure, never an empty folder.
  NamingFailures(
      folder.path(), kReadStep,
      [&] {
        ForEachDirectoryEntry(folder, [&](std::string_view name) {
          if (HasInputExtension(name)) {
            files.Add(name);
          } else if (other_entries != nullptr) {
            other_entries->Listed(name);
          }
        });
        if (other_entries != nullptr) other_entries->ListingEnded();
      },
      StepOf::kFolder);
  SortByListedNames(files);  // packed again, to its size: held for the whole run
  if (files.empty() && without_files == WithoutFiles::kFailure) throw Failure(NoInputFilesMessage(folder.path()));
  return files;
}

ListedFiles InputFilesAmong(const std::vector<std::string>& disk_names) {
  ListedFiles files;
  for (const std::string& name : disk_names) {
    if (HasInputExtension(name)) files.Add(name);
  }
  return files;
}

std::string FileCountText(size_t count) { return std::to_string(count) + " \".aqi\" files"; }

std::string NoInputFilesMessage(std::string_view directory) {
  return "In Morvane`s directory \"" + std::string(directory) + "\" there are no \".aqi\" files";
}

std::string StemOf(std::string_view listed_name) {
  return std::string(listed_name.substr(0, listed_name.size() - std::min(listed_name.size(), kInputExtension.size())));
}

std::string OutputNameOf(std::string_view listed_name) { return StemOf(listed_name) + std::string(kOutputExtension); }

std::string OutputDiskNameOf(std::string_view input_disk_name) {
  return UpperCase(StemOf(input_disk_name)) + std::string(kOutputExtension);
}

std::string OutputNames::Resolve(const std::string& wanted, bool& exists, std::optional<EntryStatus>* status) {
  if (status != nullptr) status->reset();
  // A folder still to be made holds nothing yet.
  if (!folder_.made()) {
    exists = false;
    return wanted;
  }
  // Where the directory ignores case (exFAT, vfat, ext4 with case folding),
  // the name may reach an entry of another case, whose own name only the
  // listing tells: a lookup answers for either name alike (and a file
  // system through FUSE may give the two lookups different inode numbers).
  if (!loaded_) {
    // Only names an output can have: the ".aqi" files of a big directory
    // need not be held twice.
    ForEachDirectoryEntry(folder_, [this](std::string_view name) { Listed(name); });
    loaded_ = true;
  }
  // The listing's entries of that name in any case: the one of exactly
  // that name, and the single other one, if there is only one.
  const std::string case_blind = CaseBlindName(wanted);
  bool any = false;
  bool named_exactly = false;
  bool several = false;
  std::optional<std::string_view> match;
  ForEachNameLike(case_blind, HashOf(case_blind), [&](std::string_view name) {
    any = true;
    if (name == wanted) {
      named_exactly = true;
      return;
    }
    several = several || match.has_value();  // more than one: none is chosen
    match = name;
  });
  // No entry of the listing, kept current as the run writes, is this name
  // in any case: it is looked up no further (a lookup of a missing name
  // costs a search of the whole folder under Wine). One that appears
  // meanwhile is found when the output takes its place.
  if (!any && !MayBeAnotherEntrysShortName(wanted)) {
    exists = false;
    return wanted;
  }
  const EntryLookup lookup = LookUpEntry(folder_, wanted);
  exists = lookup.exists;
  if (!any) return wanted;
  // The entry of exactly that name, unless it is gone since the directory
  // was read.
  if (named_exactly && lookup.exists) {
    if (status != nullptr) *status = lookup.status;
    return wanted;
  }
  // The directory may have changed since it was read.
  if (several || !match) return wanted;
  std::string other(*match);
  if (!EntryExists(folder_, other)) return wanted;
  exists = true;
  return other;
}

uint64_t OutputNames::HashOf(std::string_view case_blind_name) { return std::hash<std::string_view>{}(case_blind_name); }

template <class Visit>
void OutputNames::ForEachNameLike(const std::string& case_blind, uint64_t hash, Visit&& visit) const {
  names_.ForEachUnder(hash, [&](size_t index) {
    const std::string_view name = names_[index];
    if (CaseBlindName(name) == case_blind) visit(name);
    return true;
  });
}

void OutputNames::Listed(std::string_view entry) {
  if (HasOutputExtension(entry)) Insert(entry);
}

void OutputNames::Add(std::string_view name) {
  if (loaded_) Insert(name);  // else read in full when first needed
}

void OutputNames::Insert(std::string_view name) {
  const std::string case_blind = CaseBlindName(name);
  const uint64_t hash = HashOf(case_blind);
  bool known = false;
  ForEachNameLike(case_blind, hash, [&](std::string_view other) { known = known || other == name; });
  if (!known) names_.Add(name, hash);
}

}  // namespace morvane
