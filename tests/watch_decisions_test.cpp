// SPDX-License-Identifier: MIT
// The watch's decisions driven through sequences of changes as the systems'
// events tell them, against a system and a clock of the test's own: which
// version of which file is done and when, which folders are dropped, and
// when the watch ends. No process, no file, no sleep.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "failure.h"
#include "watch_decisions.h"

namespace {

using morvane::FileVersion;
using morvane::WatchDecisions;
using morvane::WriterCheck;
using Arrival = WatchDecisions::Arrival;
using Writers = WriterCheck::Writers;

// The files and folders as the test sets them.
class TestSystem final : public morvane::WatchedSystem {
 public:
  struct File {
    // A file that a test only writes, without opening it, therefore counts as closed by its
    // writer.
    Writers writers = Writers::kNone;
    FileVersion version;
  };
  // The outer key is the folder's number in the watch. Looking up a number not yet used adds an
  // empty folder, so no test has to set one up first.
  std::map<size_t, std::map<std::string, File>> files;
  std::map<size_t, std::set<std::string>> subfolders;
  std::set<size_t> away;  // folders no longer where their parent or path says
  bool tells_versions = false;  // as Windows' watch does
  // Kept in the order of the calls, which lets a test check that a folder below is released before
  // the one above it.
  std::vector<size_t> ended;

  // A name the test never set gets a default WriterCheck instead of an error. Several cases rely
  // on this, telling events for files they never opened and still expecting them done.
  WriterCheck CheckWriters(size_t place, const std::string& name) override {
    const auto found = files[place].find(name);
    if (found == files[place].end()) return {};
    // Without tells_versions the version is left out even though the test system knows it, so the
    // decisions have to manage without it, as they must where the system gives none.
    return {found->second.writers, tells_versions ? std::optional(found->second.version) : std::nullopt};
  }
  bool InPlace(size_t place) override { return !away.contains(place); }
  void ThrowIfGone(size_t place, std::optional<std::string_view> elsewhere) override {
    if (away.contains(place)) {
      // The caller's message wins where there is one; the removal message is only the fallback.
      throw morvane::Failure(std::string(elsewhere.value_or(morvane::kWatchedFolderRemovedMessage)));
    }
  }
  Look LookAt(size_t place) override {
    Look look;
    // Files still held by a writer are included, so a look shows them as growing or steady and
    // only CheckWriters can hold them back.
    for (const auto& [name, file] : files[place]) look.files.emplace(name, file.version);
    look.subfolders = subfolders[place];
    return look;
  }
  std::optional<FileVersion> VersionOf(size_t place, const std::string& name) override {
    const auto found = files[place].find(name);
    if (found == files[place].end()) return std::nullopt;
    return found->second.version;
  }
  void EndWatch(size_t place) override { ended.push_back(place); }
};

// A watch of folder 0 (with subfolders 0/s at 1 and 0/s/t at 2 in a tree's
// watch), its system and its clock, and what it told, in turn.
class Driver {
 public:
  // The decisions read time only through this lambda, so nothing becomes due until After moves
  // now_.
  explicit Driver(bool tree, bool tells_versions = false, bool polled = false)
      : decisions_(RulesOf(tree), system_, [this] { return now_; }) {
    system_.tells_versions = tells_versions;
    // Folder numbers follow the order of adding, and the cases use 0, 1 and 2 as literals, so
    // these calls must keep their order.
    decisions_.AddFolder("w");
    if (tree) {
      decisions_.AddSubfolder(0, "s");
      decisions_.AddSubfolder(1, "t");
    }
    if (polled) decisions_.Poll(0, "fuse");
  }

  // A writer opens the file (creating it), writes `size` bytes in all,
  // and closes it: what the system holds, not what it tells.
  void Open(const std::string& name, size_t place = 0) { system_.files[place][name].writers = Writers::kSome; }
  // Each write gets a modification time one higher than the last, across all files. A rewrite of
  // the same size is thus still a new version: size 10 at time 1, then size 10 at time 2.
  void Write(const std::string& name, uint64_t size, size_t place = 0) {
    TestSystem::File& file = system_.files[place][name];
    file.version.size = size;
    file.version.modified = morvane::ModificationTime{static_cast<int64_t>(++writes_), 0};
  }
  void Close(const std::string& name, size_t place = 0) { system_.files[place][name].writers = Writers::kNone; }
  void Unknown(const std::string& name) { system_.files[0][name].writers = Writers::kUnknown; }
  // Changes only what a look will find; no event is told. Came is the counterpart that tells the
  // event and leaves the system as it is.
  void Subfolder(const std::string& name) { system_.subfolders[0].insert(name); }
  void Away(size_t place) { system_.away.insert(place); }

  // What the system's events tell, and the time passing.
  void Told(const std::string& name, Arrival how, size_t place = 0) { decisions_.EntryChanged(place, name, how); }
  // The file stays in the test system with its version, so an event told afterwards describes a
  // file made again exactly as it was.
  void Left(const std::string& name, size_t place = 0) { decisions_.EntryLeft(place, name); }
  void Came(const std::string& name) { decisions_.SubfolderCame(0, name); }
  void Lost() { decisions_.ChangesLost(std::nullopt); }
  void Ended(size_t place, std::string_view message) {
    Ends([&] { decisions_.FolderEnded(place, message); });
  }
  void PathMoved() { Ends([&] { decisions_.PathMayLeadElsewhere(0, morvane::kWatchedFolderMovedMessage); }); }
  // Moves the clock in one jump and then takes what is due once. Cases that need several looks
  // therefore call it once for each.
  void After(int milliseconds) {
    now_ += std::chrono::milliseconds(milliseconds);
    Ends([&] { decisions_.TakeDue(); });
  }
  // When the next look or writer check is due.
  void Due() {
    // A negative time means that neither a look nor a writer check is pending.
    const int due = decisions_.MillisecondsToNextDue();
    log_.push_back(due < 0 ? std::string("due never") : std::string("due ").append(std::to_string(due)));
  }
  // What a wait returns now.
  void Take() {
    // Builds one entry such as "1 gone; 2 gone; 0 came new": folders in the order they are
    // returned, and for each its flags before its names.
    std::string told;
    for (const morvane::FolderChanges& changes : decisions_.TakeChanges()) {
      if (!told.empty()) told += "; ";
      told += std::to_string(changes.folder);
      if (changes.gone) told += " gone";
      if (changes.rescan) told += " rescan";
      if (!changes.done.empty()) told.append(" done ").append(Joined(changes.done));
      if (!changes.subfolders_came.empty()) told.append(" came ").append(Joined(changes.subfolders_came));
    }
    // A wait without changes is logged as well, so the expected text shows at which step a file
    // was still held back.
    log_.push_back(told.empty() ? "nothing" : told);
  }
  // Logs every watch ended since the start, not only those since the last call.
  void Watches() {
    std::string ended;
    for (const size_t place : system_.ended) {
      if (!ended.empty()) ended += ',';
      ended += std::to_string(place);
    }
    log_.push_back("watches ended: " + ended);
  }

  std::string log() const { return Joined(log_, " | "); }

 private:
  static morvane::WatchRules RulesOf(bool tree) {
    morvane::WatchRules rules;
    // The suffix is compared with its case, so b.txt in the cases below is ignored.
    rules.considered = [](std::string_view name) { return name.ends_with(".aqi"); };
    rules.tells_subfolders = tree;
    rules.poll_interval = std::chrono::milliseconds(2000);
    // The wait between writer checks doubles from here up to the last value: 5, 10, 20, 40, and
    // then 40 each time.
    rules.first_writer_check = std::chrono::milliseconds(5);
    rules.last_writer_check = std::chrono::milliseconds(40);
    return rules;
  }
  static std::string Joined(const std::vector<std::string>& names, const char* between = ",") {
    std::string joined;
    for (const std::string& name : names) {
      if (!joined.empty()) joined += between;
      joined += name;
    }
    return joined;
  }
  // Runs `step`, logging the end of the watch it throws.
  void Ends(const std::function<void()>& step) {
    // Only a Failure is the end of a watch. Any other exception passes through and fails the test.
    try {
      step();
    } catch (const morvane::Failure& failure) {
      log_.push_back(std::string("end: ").append(failure.what()));
    }
  }

  // Declared before decisions_, which is built with this system and a lambda that reads now_;
  // members are constructed in the order of declaration.
  TestSystem system_;
  std::chrono::steady_clock::time_point now_{};
  uint64_t writes_ = 0;
  WatchDecisions decisions_;
  std::vector<std::string> log_;
};

struct Case {
  const char* what;
  // Each function makes its own Driver, so no clock, file or folder carries over from one case to
  // the next.
  std::function<std::string()> told;  // what the watch told, in turn
  const char* expected;
};

// Each expected text has one piece for each Take, Due or Watches call, and one for each end of the
// watch, in the order they happened. The other calls add nothing.
const Case kCases[] = {
    {"a file is done at its writer's close, and a rewrite is a new version",
     [] {
       Driver watch(false);
       watch.Open("a.aqi");
       watch.Told("a.aqi", Arrival::kCreated);
       watch.Take();
       // Nothing is told between the write and the close, so it is the kWritten event that makes
       // the file done.
       watch.Write("a.aqi", 10);
       watch.Close("a.aqi");
       watch.Told("a.aqi", Arrival::kWritten);
       watch.Take();
       watch.Open("a.aqi");  // rewritten in place, truncated
       watch.Write("a.aqi", 12);
       watch.Close("a.aqi");
       watch.Told("a.aqi", Arrival::kWritten);
       watch.Take();
       return watch.log();
     },
     "nothing | 0 done a.aqi | 0 done a.aqi"},
    {"a close told before the writer lets go: looked at again soon, told once",
     [] {
       Driver watch(false);
       watch.Open("a.aqi");
       watch.Told("a.aqi", Arrival::kWritten);
       watch.Due();
       watch.Close("a.aqi");
       watch.Told("a.aqi", Arrival::kCreated);  // a later event of the same wait
       // The later event and these 5 ms could each make the file done, yet it must be told once
       // and leave no check behind.
       watch.After(5);
       watch.Take();
       watch.Due();
       return watch.log();
     },
     "due 5 | 0 done a.aqi | due never"},
    {"a link of a file still being written waits for its writer, ever longer between looks",
     [] {
       Driver watch(false);
       watch.Open("a.aqi");
       watch.Write("a.aqi", 10);
       watch.Told("a.aqi", Arrival::kCreated);  // linked in: its writer closes it elsewhere, unheard
       // Each step lands exactly on the check that is due, which finds the writer still there and
       // sets the next one: 10, 20, 40, and 40 again at the limit.
       for (const int wait : {5, 10, 20, 40}) {
         watch.After(wait);
         watch.Due();
       }
       watch.Write("a.aqi", 20);  // appended
       watch.Close("a.aqi");
       // No event tells of the close; only the check due after 40 ms can find it.
       watch.After(40);
       watch.Take();
       return watch.log();
     },
     "due 10 | due 20 | due 40 | due 40 | 0 done a.aqi"},
    {"where no lease tells of writers, a creation waits for the close",
     [] {
       Driver watch(false);
       watch.Unknown("a.aqi");
       watch.Told("a.aqi", Arrival::kCreated);
       watch.Take();
       // With writers unknown, the creation alone proves nothing, and it takes the event of the
       // close to make the file done. A file moved in, like b.aqi, needs no such event.
       watch.Told("a.aqi", Arrival::kWritten);
       watch.Take();
       watch.Told("b.aqi", Arrival::kMovedIn);
       watch.Take();
       return watch.log();
     },
     "nothing | 0 done a.aqi | 0 done b.aqi"},
    {"a name is told once a wait, whatever its events",
     [] {
       Driver watch(false);
       watch.Told("a.aqi", Arrival::kCreated);
       watch.Told("a.aqi", Arrival::kWritten);
       watch.Told("b.txt", Arrival::kWritten);  // not an input
       watch.Told("a.aqi", Arrival::kMovedIn);
       watch.Take();
       return watch.log();
     },
     "0 done a.aqi"},
    {"where the system tells versions, the same version is told once, however many batches tell it",
     [] {
       Driver watch(false, true);
       watch.Write("a.aqi", 10);
       watch.Told("a.aqi", Arrival::kWritten);
       watch.Take();
       watch.Told("a.aqi", Arrival::kWritten);  // the metadata of its close, in a later batch
       watch.Take();
       // The size is again 10, so only the new modification time sets this version apart from the
       // one already told.
       watch.Write("a.aqi", 10);  // rewritten, the same size
       watch.Told("a.aqi", Arrival::kWritten);
       watch.Take();
       // Leaving must forget the version told before; otherwise the unchanged version of the file
       // made again would be taken for a repeat.
       watch.Left("a.aqi");  // removed, then made again as it was: a new file
       watch.Told("a.aqi", Arrival::kWritten);
       watch.Take();
       return watch.log();
     },
     "0 done a.aqi | nothing | 0 done a.aqi | 0 done a.aqi"},
    {"changes lost: every folder listed again, waiting files taken with it, a moved subfolder gone",
     [] {
       Driver watch(true);
       watch.Open("a.aqi");
       watch.Told("a.aqi", Arrival::kCreated);
       watch.Away(1);
       // The file waiting for its writer is dropped from the checks, since the rescan of folder 0
       // covers it. Folder 1 is no longer in place, so it goes together with folder 2 below it.
       watch.Lost();
       watch.Take();
       watch.Due();
       watch.Watches();
       return watch.log();
     },
     "1 gone; 2 gone; 0 rescan | due never | watches ended: 2,1"},
    {"a subfolder's own end drops it and those below it; an operand's ends the watch",
     [] {
       Driver watch(true);
       watch.Open("x.aqi", 2);
       watch.Told("x.aqi", Arrival::kCreated, 2);
       watch.Ended(1, morvane::kWatchedFolderRemovedMessage);
       watch.Take();
       watch.Due();  // nothing waits on a file of a folder gone
       // An event that arrives late for a dropped folder must be ignored, not bring the folder
       // back.
       watch.Told("late.aqi", Arrival::kWritten, 2);
       watch.Take();
       watch.Ended(0, morvane::kWatchedFolderUnmountedMessage);
       return watch.log();
     },
     "1 gone; 2 gone | due never | nothing | end: The folder's file system was unmounted"},
    {"a subfolder removed or renamed away in its parent is gone; subfolders come are told once",
     [] {
       Driver watch(true);
       watch.Came("new");
       watch.Came("new");
       // Folder 0 tells only that the name "s" left; the decisions must match it to folder 1 and
       // take folder 2 with it. Both are reported before the subfolder that came, although that
       // was told first.
       watch.Left("s");
       watch.Take();
       return watch.log();
     },
     "1 gone; 2 gone; 0 came new"},
    {"a folder above moved: the watch ends where the path leads elsewhere, and goes on where it does not",
     [] {
       Driver watch(false);
       // The folder is still in place here, so the call logs nothing itself, and the "nothing" in
       // the expected text is from the Take after it.
       watch.PathMoved();
       watch.Take();
       watch.Away(0);
       watch.PathMoved();
       return watch.log();
     },
     "nothing | end: The folder was moved or renamed"},
    {"a poll that sees a file still growing waits until it stays the same across two looks",
     [] {
       Driver watch(false, false, true);
       watch.Due();
       watch.Write("a.aqi", 10);
       // One millisecond short of the first look. The looks come at 2000 with size 10, at 4000
       // with size 20, at 6000 unchanged, which makes the file done, and at 8000, which must not
       // tell it again.
       watch.After(1999);
       watch.Take();
       watch.After(1);  // the first look sees it
       watch.Take();
       watch.Write("a.aqi", 20);  // still growing at the second
       watch.After(2000);
       watch.Take();
       watch.After(2000);
       watch.Take();
       watch.After(2000);  // told once
       watch.Take();
       return watch.log();
     },
     "due 2000 | nothing | nothing | nothing | 0 done a.aqi | nothing"},
    {"a polled file held by a local writer waits for it; one told by events is not told again",
     [] {
       Driver watch(false, false, true);
       watch.Open("a.aqi");
       watch.Write("a.aqi", 10);
       // Two looks find the same version, which would be enough for a file without a writer, but
       // the open writer holds this one back until the look after its close.
       watch.After(2000);
       watch.After(2000);
       watch.Take();
       watch.Close("a.aqi");
       watch.After(2000);
       watch.Take();
       watch.Write("b.aqi", 5);
       watch.Told("b.aqi", Arrival::kWritten);
       watch.Take();
       // Two more looks see b.aqi steady, but the event has already told this version.
       watch.After(2000);
       watch.After(2000);
       watch.Take();
       return watch.log();
     },
     "nothing | 0 done a.aqi | 0 done b.aqi | nothing"},
    {"a polled tree's look tells the subfolders come since the last",
     [] {
       Driver watch(true, false, true);
       watch.Subfolder("n");
       watch.After(2000);
       watch.Take();
       // The second look finds the same subfolder again and must compare it with the first to stay
       // silent.
       watch.After(2000);
       watch.Take();
       return watch.log();
     },
     "0 came n | nothing"},
    {"a polled operand gone from its path ends the watch at the next look",
     [] {
       Driver watch(false, false, true);
       watch.Away(0);
       // The look itself finds the folder gone, without any event, and the message is the one for
       // a moved folder, not the removal fallback of ThrowIfGone.
       watch.After(2000);
       return watch.log();
     },
     "end: The folder was moved or renamed"},
};

TEST(WatchDecisions, SequencesOfChanges) {
  // EXPECT_EQ lets the remaining cases run after one fails, and c.what names the one that did.
  for (const Case& c : kCases) EXPECT_EQ(c.told(), c.expected) << c.what;
}

}  // namespace
