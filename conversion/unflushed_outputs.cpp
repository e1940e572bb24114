// SPDX-License-Identifier: MIT
#include "unflushed_outputs.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string_view>

#include "output_file.h"
#include "write_back.h"

namespace morvane {

namespace {

constexpr std::string_view kRecordHeading = "morvane unflushed outputs 1";
constexpr std::string_view kRecordEnding = ".record";
// Older outputs than a record's start are whole: its start, less the
// coarsest step in which file systems keep times (FAT's two seconds).
constexpr int64_t kTimeStepSeconds = 2;
// A record of an earlier boot doubts outputs up to a while after this boot
// began: one kept on a clock set back at the start is still doubted.
constexpr int64_t kBootClockSlackSeconds = 300;
// A record of this boot's as old as this has had its data written back by
// the system in all but the busiest case; a flush of its file system makes
// sure before it goes.
constexpr int64_t kSettledAfterSeconds = 120;
constexpr size_t kLargestRecord = size_t{64} * 1024;

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    hex += kDigits[value >> 4];
    hex += kDigits[value & 15];
  }
  return hex;
}

std::optional<std::string> FromHex(std::string_view hex) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// A record's file is named for its folder's path (FNV-1a), so that each
// run finds its own without reading the others.
std::string RecordNameOf(std::string_view path) {
  uint64_t hash = 14695981039346656037ULL;
  for (const char byte : path) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211ULL;
  }
  std::string name(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) name[static_cast<size_t>(i)] = "0123456789abcdef"[hash & 15];
  return name + std::string(kRecordEnding);
}

std::string TextOf(const UnflushedRecord& record) {
  std::string text(kRecordHeading);
  text.append("\npath ").append(Hex(record.path));
  text.append("\nspan ").append(Hex(record.span));
  text.append("\nsince ").append(std::to_string(record.since.seconds));
  text.append(" ").append(std::to_string(record.since.fraction));
  text.append("\ntree ").append(record.tree ? "1" : "0").append("\n");
  return text;
}

// None where the text is no record (cut short by a power cut before its
// flush, or of another version): it then stands for nothing.
std::optional<UnflushedRecord> RecordFrom(std::string_view text) {
  UnflushedRecord record;
  int fields = 0;
  bool headed = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // a record ends with its line end
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!headed) {
      if (line != kRecordHeading) return std::nullopt;
      headed = true;
      continue;
    }
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, space);
    const std::string_view value = line.substr(space + 1);
    if (key == "path" || key == "span") {
      std::optional<std::string> bytes = FromHex(value);
      if (!bytes) return std::nullopt;
      (key == "path" ? record.path : record.span) = std::move(*bytes);
    } else if (key == "since") {
      const size_t between = value.find(' ');
      if (between == std::string_view::npos) return std::nullopt;
      try {
        record.since.seconds = std::stoll(std::string(value.substr(0, between)));
        record.since.fraction = std::stoll(std::string(value.substr(between + 1)));
      } catch (const std::exception&) {
        return std::nullopt;
      }
    } else if (key == "tree") {
      record.tree = value == "1";
    } else {
      return std::nullopt;
    }
    ++fields;
  }
  if (fields != 4) return std::nullopt;
  return record;
}

std::optional<UnflushedRecord> ReadRecord(const Folder& state, const std::string& name) {
  if (!EntryExists(state, name)) return std::nullopt;
  InputFile file = InputFile::Open(state, name);
  std::string text(static_cast<size_t>(std::min<uint64_t>(file.size(), kLargestRecord)), '\0');
  size_t read = 0;
  while (read < text.size()) {
    const size_t got = file.Read(text.data() + read, text.size() - read);
    if (got == 0) break;
    read += got;
  }
  text.resize(read);
  file.Close();
  return RecordFrom(text);
}

// The record is whole on disk, with its name, when this returns.
void WriteRecord(const Folder& state, const std::string& name, const UnflushedRecord& record) {
  OutputFile file(state);
  file.Write(TextOf(record));
  file.Finish();
  file.PlaceAs(name, Flush::kAlways);
  FlushDirectory(state);
}

// Whether `path` is `folder` or lies below it.
bool IsWithin(const std::string& path, const std::string& folder) {
  return path == folder || path.starts_with(PathInFolder(folder, ""));
}

}  // namespace

bool RecordOfUnflushedOutputs::RecordedBeforeNaming() {
  if (!recorded_) {
    // A record that cannot be kept (no home, a state folder that may not be
    // written) leaves the run to flush its outputs: it is then as safe, and
    // slower.
    try {
      recorded_ = Record();
    } catch (const Failure&) {
      recorded_ = false;
    }
  }
  return *recorded_;
}

// Drops the records that need not stay, so that they do not pile up where
// no update run comes: one of this boot whose folder is gone (its outputs
// with it; a drive pulled out meanwhile loses its record so), and one of
// the same boot and mounting that is old enough, once its file system is
// flushed. One of an earlier boot stays for an update run to settle, and so
// does one whose folder cannot be looked at.
void PruneRecords(const Folder& state, const std::string& kept_name) {
  std::vector<std::string> names;
  ForEachDirectoryEntry(state, [&](std::string_view entry) {
    if (entry.ends_with(kRecordEnding) && entry != kept_name) names.emplace_back(entry);
  });
  const ModificationTime settled_before{TimeNow().seconds - kSettledAfterSeconds, 0};
  const ModificationTime boot_started = WriteBackSpanOf(state).started;
  std::vector<std::string> flushed_spans;  // each file system is flushed once
  for (const std::string& name : names) {
    const std::optional<UnflushedRecord> record = ReadRecord(state, name);
    if (!record || !record->since.NotBefore(boot_started)) continue;
    if (KindOfPath(record->path) == PathKind::kMissing) {
      RemoveFileIfThere(state, name);
      continue;
    }
    if (record->since.NotBefore(settled_before)) continue;
    try {
      const Folder folder = Folder::Open(record->path);
      if (WriteBackSpanOf(folder).identity != record->span) continue;
      if (std::find(flushed_spans.begin(), flushed_spans.end(), record->span) == flushed_spans.end()) {
        if (!FlushFileSystemOf(folder)) continue;
        flushed_spans.push_back(record->span);
      }
    } catch (const Failure&) {
      continue;  // cannot be looked at: it stays, as said above
    }
    RemoveFileIfThere(state, name);
  }
}

bool RecordOfUnflushedOutputs::Record() {
  const std::optional<Folder> state = OpenStateFolder(true);
  UnflushedRecord record{ResolvedPathOf(folder_), WriteBackSpanOf(folder_).identity, TimeNow(), tree_};
  const std::string name = RecordNameOf(record.path);
  if (const std::optional<UnflushedRecord> kept = ReadRecord(*state, name)) {
    // One record stands for one span of write-back: outputs of an earlier
    // one that no update run has settled yet keep their record as it is.
    if (kept->path != record.path || kept->span != record.span) return false;
    if (kept->tree || !tree_) return true;
    record.since = kept->since;
  }
  WriteRecord(*state, name, record);
  PruneRecords(*state, name);
  return true;
}

DoubtsOfUnflushedOutputs::DoubtsOfUnflushedOutputs(const Folder& output_folder, bool tree)
    : folder_(output_folder), tree_(tree) {
  const std::optional<Folder> state = OpenStateFolder(false);
  if (!state) return;
  path_ = ResolvedPathOf(folder_);
  // The records of the folder and of those above it, found by their
  // names; a tree's run also reads every other record, once, for those
  // below it.
  std::vector<std::string> read;
  for (std::string above = path_;;) {
    const std::string name = RecordNameOf(above);
    read.push_back(name);
    std::optional<UnflushedRecord> record = ReadRecord(*state, name);
    if (record && record->path == above && (above == path_ || record->tree)) records_.emplace_back(name, std::move(*record));
    const std::string parent = FolderAbove(above);
    if (parent.empty()) break;
    above = parent;
  }
  if (tree_) {
    std::vector<std::string> names;
    ForEachDirectoryEntry(*state, [&](std::string_view entry) {
      if (entry.ends_with(kRecordEnding) && std::find(read.begin(), read.end(), entry) == read.end()) {
        names.emplace_back(entry);
      }
    });
    for (const std::string& name : names) {
      std::optional<UnflushedRecord> record = ReadRecord(*state, name);
      if (record && IsWithin(record->path, path_)) records_.emplace_back(name, std::move(*record));
    }
  }
  if (records_.empty()) return;
  const WriteBackSpan span = WriteBackSpanOf(folder_);
  span_ = span.identity;
  boot_started_ = span.started;
}

std::vector<DoubtfulSpan> DoubtsOfUnflushedOutputs::SpansFor(const std::vector<std::string>& below) const {
  std::vector<DoubtfulSpan> spans;
  if (records_.empty()) return spans;
  std::string path = path_;
  for (const std::string& name : below) path = PathInFolder(path, name);
  for (const auto& [name, record] : records_) {
    const bool covers = record.path == path || (record.tree && IsWithin(path, record.path));
    if (!covers || record.span == span_) continue;  // this span's data is on disk or held
    DoubtfulSpan doubt;
    doubt.from = {record.since.seconds - kTimeStepSeconds, record.since.fraction};
    // A record of an earlier boot: its outputs were all named before this
    // one began. One of this boot (a file system mounted anew): up to now.
    if (!record.since.NotBefore(boot_started_)) {
      doubt.until = ModificationTime{boot_started_.seconds + kBootClockSlackSeconds, 0};
    }
    spans.push_back(doubt);
  }
  return spans;
}

void DoubtsOfUnflushedOutputs::Settled() {
  if (records_.empty()) return;
  const std::optional<Folder> state = OpenStateFolder(false);
  if (!state) return;
  std::optional<bool> flushed;
  for (const auto& [name, record] : records_) {
    const bool covered = (record.path == path_ && (tree_ || !record.tree)) || (tree_ && IsWithin(record.path, path_));
    if (!covered) continue;  // a record of a folder above: its other folders were not looked at
    if (record.span == span_) {
      if (!flushed) flushed = FlushFileSystemOf(folder_);
      if (!*flushed) continue;
    }
    RemoveFileIfThere(*state, name);
  }
}

UnflushedOutputsOfRun::UnflushedOutputsOfRun(const Folder& output_folder, bool tree, const RunOptions& options) {
  if (!output_folder.made()) return;  // a dry run's folder to be made holds no outputs
  if (options.update) {
    doubts_ = std::make_unique<DoubtsOfUnflushedOutputs>(output_folder, tree);
  } else if (!options.sync) {
    record_ = std::make_unique<RecordOfUnflushedOutputs>(output_folder, tree);
  }
}

void UnflushedOutputsOfRun::Apply(RunOptions& options, const std::vector<std::string>& below) const {
  options.unflushed_naming = record_.get();
  if (doubts_) options.doubtful = doubts_->SpansFor(below);
}

void UnflushedOutputsOfRun::Succeeded() {
  if (doubts_) doubts_->Settled();
}

}  // namespace morvane
