// SPDX-License-Identifier: MIT
#include "watch_decisions.h"

#include <algorithm>
#include <climits>

#include "failure.h"
#include "watch_ended.h"

namespace morvane {

namespace {

// `name` added to `names` where it is not there yet.
void AddOnce(std::vector<std::string>& names, const std::string& name) {
  // A linear search in a vector, not a set, so that names stay in the order they were first told.
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

}  // namespace

// `writer_check_` reads the member `rules_`, not the parameter, which has been moved from by then;
// this relies on `rules_` being declared first. `system` is kept by reference and must outlive
// this object.
WatchDecisions::WatchDecisions(WatchRules rules, WatchedSystem& system, Clock clock)
    : rules_(std::move(rules)), system_(system), clock_(std::move(clock)), writer_check_(rules_.first_writer_check) {}

void WatchDecisions::Poll(size_t place, std::string because) {
  WatchedSystem::Look look = system_.LookAt(place);
  // One time serves all polled folders: the first sets it, and those added later join it without
  // putting it off.
  if (polled_.empty()) next_look_ = clock_() + rules_.poll_interval;
  Polled polled{std::move(because), PolledVersions(std::move(look.files)), {}};
  // The subfolders there now are the baseline, so LookAtPolled tells only those that come later.
  if (rules_.tells_subfolders) polled.subfolders = std::move(look.subfolders);
  polled_.insert_or_assign(place, std::move(polled));
}

std::optional<std::string> WatchDecisions::PolledBecause(size_t place) const {
  const auto polled = polled_.find(place);
  if (polled == polled_.end()) return std::nullopt;
  return polled->second.because;
}

void WatchDecisions::EntryChanged(size_t place, const std::string& name, Arrival how) {
  // Looked at as soon as it is told: its writer, if it still has one, is
  // found holding it, and its close is waited for.
  if (!tree_.IsGone(place) && rules_.considered(name)) Check(place, name, how);
}

void WatchDecisions::EntryLeft(size_t place, const std::string& name) {
  if (tree_.IsGone(place)) return;
  // With the version forgotten, a file that comes back under this name is told even if it holds
  // the version told last.
  if (const auto versions = told_versions_.find(place); versions != told_versions_.end()) versions->second.erase(name);
  if (const auto below = tree_.SubfolderOf(place, name)) Drop(*below);
}

void WatchDecisions::SubfolderCame(size_t place, const std::string& name) {
  if (tree_.IsGone(place) || !rules_.tells_subfolders) return;
  AddOnce(tree_.ChangesOf(place).subfolders_came, name);
}

void WatchDecisions::FolderEnded(size_t place, std::string_view message) {
  if (tree_.IsGone(place)) return;
  if (tree_.IsSubfolder(place)) return Drop(place);
  // `paths_` has only the folders the watch began with, so the return for subfolders above must
  // come first.
  ThrowWatchEnded(paths_.at(place), message);
}

void WatchDecisions::PathMayLeadElsewhere(size_t place, std::optional<std::string_view> elsewhere) {
  if (!tree_.IsGone(place) && !tree_.IsSubfolder(place)) system_.ThrowIfGone(place, elsewhere);
}

void WatchDecisions::MountsChanged() {
  ForEachPlace([&](size_t place) { PathMayLeadElsewhere(place, kWatchedFolderUnmountedMessage); });
}

void WatchDecisions::ChangesLost(std::optional<size_t> place) {
  const auto lost = [&](size_t folder) { return !place || folder == *place; };
  // A subfolder no longer in its place (its move or removal lost too) is
  // gone.
  ForEachPlace([&](size_t folder) {
    if (tree_.IsGone(folder) || !tree_.IsSubfolder(folder)) return;
    // The parent's loss counts too, since a subfolder's move or removal is told by its parent's
    // events.
    if ((lost(folder) || lost(tree_.ParentOf(folder))) && !system_.InPlace(folder)) Drop(folder);
  });
  // A second pass, after the drops, so that a folder just found gone is told gone and not marked
  // for a rescan.
  ForEachPlace([&](size_t folder) {
    if (tree_.IsGone(folder) || !lost(folder)) return;
    tree_.ChangesOf(folder).rescan = true;
    // Listed again, each entry is read as it is then: what was waiting is
    // taken with it.
    with_writers_.erase(folder);
  });
}

// Each time means something only while its map has entries; `writers_due_` and `next_look_` keep
// old values after that.
std::optional<std::chrono::steady_clock::time_point> WatchDecisions::NextDue() const {
  std::optional<Time> due;
  if (!with_writers_.empty()) due = writers_due_;
  if (!polled_.empty() && (!due || next_look_ < *due)) due = next_look_;
  return due;
}

int WatchDecisions::MillisecondsToNextDue() const {
  const std::optional<Time> due = NextDue();
  if (!due) return -1;
  // Rounded up, so that a wait does not end just before the time is due: 0.3 ms left gives 1. A
  // time already past is clamped to 0, which keeps it apart from the -1 for none.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - clock_()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

void WatchDecisions::TakeDue() {
  const Time now = clock_();
  if (!polled_.empty() && now >= next_look_) {
    // Counted from now, not from the time missed, so a late call makes one look and does not catch
    // up on the others.
    next_look_ = now + rules_.poll_interval;
    LookAtPolled();
  }
  if (!with_writers_.empty() && now >= writers_due_) {
    CheckWriters();
    // With the default rules the pauses run 5, 10, 20 and so on to 640 ms, then stay at 1000.
    writer_check_ = std::min(writer_check_ * 2, rules_.last_writer_check);
    writers_due_ = now + writer_check_;
  }
}

std::vector<FolderChanges> WatchDecisions::TakeChanges() {
  // Taking the changes ends one wait: from here on the same names may be told again.
  told_this_wait_.clear();
  return tree_.TakeChanges();
}

void WatchDecisions::Check(size_t place, const std::string& name, Arrival how) {
  if (tree_.IsGone(place) || told_this_wait_[place].contains(name)) return;
  const WriterCheck check = system_.CheckWriters(place, name);
  if (check.writers == WriterCheck::Writers::kSome) return Wait(place, name);
  // Where no lease tells whether a writer is done, a writer's close or a
  // move in does, as its last step; a creation alone does not.
  if (check.writers == WriterCheck::Writers::kUnknown && how == Arrival::kCreated) return;
  Done(place, name, check.version);
}

void WatchDecisions::Wait(size_t place, const std::string& name) {
  const bool first = with_writers_.empty();
  // A name already waiting changes nothing, so repeated writes to one file do not keep setting the
  // pause back to its shortest.
  if (!with_writers_[place].insert(name).second) return;
  // A file newly found with a writer is looked at again soon: its writer's
  // close may be told before the writer lets go of it.
  writer_check_ = rules_.first_writer_check;
  const Time due = clock_() + writer_check_;
  // The shared time only moves nearer: with 600 ms left, a new file brings it to 5 ms, and with 3
  // ms left it stays. For the first file the old time is stale and is replaced whatever it says.
  if (first || due < writers_due_) writers_due_ = due;
}

void WatchDecisions::NoLongerWaitingFor(size_t place, const std::string& name) {
  const auto waiting = with_writers_.find(place);
  if (waiting == with_writers_.end()) return;
  waiting->second.erase(name);
  // An empty set must not stay behind, because NextDue and TakeDue take a non-empty
  // `with_writers_` to mean that a check is due.
  if (waiting->second.empty()) with_writers_.erase(waiting);
}

void WatchDecisions::Done(size_t place, const std::string& name, const std::optional<FileVersion>& version) {
  NoLongerWaitingFor(place, name);
  if (version) {
    auto& told = told_versions_[place];
    // The version told last is not told again, and the name is not marked as told in this wait, so
    // a later change in the same wait still gets through.
    if (const auto known = told.find(name); known != told.end() && known->second == *version) return;
    told.insert_or_assign(name, *version);
  }
  if (const auto polled = polled_.find(place); polled != polled_.end()) {
    // Where the writer check gave no version the system is asked for one; for a file that is gone
    // there is none, and the polled record stays as it was.
    const std::optional<FileVersion> now = version ? version : system_.VersionOf(place, name);
    if (now) polled->second.files.Told(name, *now);
  }
  told_this_wait_[place].insert(name);
  AddOnce(tree_.ChangesOf(place).done, name);
}

void WatchDecisions::CheckWriters() {
  // Those whose writers are done, or that are gone (the run tells it).
  std::vector<std::pair<size_t, std::string>> finished;
  std::vector<std::pair<size_t, std::optional<FileVersion>>> versions;
  // The finished names are copied out first, because Done erases from `with_writers_`, which would
  // break this loop, and goes on using the name after erasing it.
  for (const auto& [place, names] : with_writers_) {
    for (const std::string& name : names) {
      const WriterCheck check = system_.CheckWriters(place, name);
      // Only a writer known to be there prolongs the wait; kUnknown counts as finished here.
      if (check.writers == WriterCheck::Writers::kSome) continue;
      finished.emplace_back(place, name);
      versions.emplace_back(place, check.version);
    }
  }
  for (size_t i = 0; i < finished.size(); ++i) {
    const auto& [place, name] = finished[i];
    if (told_this_wait_[place].contains(name)) {
      NoLongerWaitingFor(place, name);  // told already by this wait's events
    } else {
      Done(place, name, versions[i].second);
    }
  }
}

void WatchDecisions::LookAtPolled() {
  std::vector<size_t> due;
  // The places are copied because Drop erases from `polled_`, and may take folders further down
  // this list with their parent; hence the check at the start of each turn.
  for (const auto& [place, polled] : polled_) due.push_back(place);
  for (const size_t place : due) {
    if (tree_.IsGone(place) || !polled_.contains(place)) continue;
    if (tree_.IsSubfolder(place)) {
      if (!system_.InPlace(place)) {
        Drop(place);
        continue;
      }
    } else {
      // For a folder the watch began with, being gone ends the whole watch by the exception, where
      // a subfolder is merely dropped.
      system_.ThrowIfGone(place, kWatchedFolderMovedMessage);
    }
    WatchedSystem::Look look = system_.LookAt(place);
    Polled& polled = polled_.at(place);
    const std::vector<std::string> done = polled.files.Look(look.files, [&](const std::string& name) {
      return system_.CheckWriters(place, name).writers == WriterCheck::Writers::kSome;
    });
    FolderChanges& changes = tree_.ChangesOf(place);
    // These names do not pass through Done; AddOnce keeps one that an event has told already from
    // being listed twice.
    for (const std::string& name : done) AddOnce(changes.done, name);
    if (!rules_.tells_subfolders) continue;
    for (const std::string& name : look.subfolders) {
      // With "a" in the last look and "a" and "b" in this one, "b" is told, unless the tree
      // already watches it.
      if (!polled.subfolders.contains(name) && !tree_.SubfolderOf(place, name)) AddOnce(changes.subfolders_came, name);
    }
    polled.subfolders = std::move(look.subfolders);
  }
}

void WatchDecisions::Drop(size_t place) {
  // The tree calls back for the folders below before the folder itself, and skips those already
  // gone. Clearing `with_writers_` and `polled_` for each keeps a gone folder from setting a due
  // time.
  tree_.Drop(place, [this](size_t dropped) {
    system_.EndWatch(dropped);
    with_writers_.erase(dropped);
    told_versions_.erase(dropped);
    polled_.erase(dropped);
  });
}

void WatchDecisions::ForEachPlace(const std::function<void(size_t)>& each) const {
  // Dropped folders keep their places and are visited as well, so callers check IsGone themselves;
  // since Drop removes no place, `each` may call it during the loop.
  for (size_t place = 0; place < tree_.size(); ++place) each(place);
}

}  // namespace morvane
