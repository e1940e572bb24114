// SPDX-License-Identifier: MIT
// The batch tool's command line, as GNU tools take theirs: every form of
// each option, bundles, prefixes, operands anywhere, and each refusal.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch_command_line.h"

namespace morvane {
namespace {

using Action = BatchCommandLine::Action;

// What a command line is expected to give: the action, and for a run the
// arguments that differ from the defaults, or for a refusal its text.
struct Case {
  std::vector<std::string> arguments;
  Action action;
  BatchArguments expected{};
  std::string refusal{};
};

BatchArguments With(void (*set)(BatchArguments&)) {
  BatchArguments arguments;
  set(arguments);
  return arguments;
}

void ExpectSame(const BatchArguments& got, const BatchArguments& expected) {
  EXPECT_EQ(got.directories, expected.directories);
  EXPECT_EQ(got.output_dir, expected.output_dir);
  EXPECT_EQ(got.keep_going, expected.keep_going);
  EXPECT_EQ(got.dry_run, expected.dry_run);
  EXPECT_EQ(got.quiet, expected.quiet);
  EXPECT_EQ(got.update, expected.update);
  EXPECT_EQ(got.sync, expected.sync);
  EXPECT_EQ(got.progress, expected.progress);
  EXPECT_EQ(got.watch, expected.watch);
  EXPECT_EQ(got.json, expected.json);
  EXPECT_EQ(got.recursive, expected.recursive);
  EXPECT_EQ(got.poll_milliseconds, expected.poll_milliseconds);
}

TEST(BatchCommandLine, TakesOptionsAsGnuToolsDo) {
  const std::vector<Case> cases = {
      {{}, Action::kConvert},
      {{"a", "b"}, Action::kConvert, With([](BatchArguments& a) { a.directories = {"a", "b"}; })},
      {{"-k", "-n", "-q", "-u", "-w"}, Action::kRefuse, {}, "--watch converts files: it cannot be a dry run"},
      {{"-knqu", "d"}, Action::kConvert, With([](BatchArguments& a) {
         a.keep_going = a.dry_run = a.quiet = a.update = true;
         a.directories = {"d"};
       })},
      {{"--keep-going", "--dry-run", "--quiet", "--update", "--sync"}, Action::kConvert, With([](BatchArguments& a) {
         a.keep_going = a.dry_run = a.quiet = a.update = a.sync = true;
       })},
      {{"--watch"}, Action::kConvert, With([](BatchArguments& a) { a.watch = true; })},
      {{"-ru", "d", "--rec"}, Action::kConvert, With([](BatchArguments& a) {
         a.recursive = a.update = true;
         a.directories = {"d"};
       })},
      {{"-r", "-w"}, Action::kConvert, With([](BatchArguments& a) { a.recursive = a.watch = true; })},
      {{"d", "--js"}, Action::kConvert, With([](BatchArguments& a) {
         a.json = true;
         a.directories = {"d"};
       })},
      {{"--json=yes"}, Action::kRefuse, {}, "unrecognized option \"--json=yes\""},
      // A long option by any prefix that names only it.
      {{"--keep", "--sy", "--up"}, Action::kConvert, With([](BatchArguments& a) {
         a.keep_going = a.sync = a.update = true;
       })},
      // The last of --progress and --no-progress holds.
      {{"--progress", "--no-progress"}, Action::kConvert, With([](BatchArguments& a) { a.progress = false; })},
      {{"--no-progress", "--progress"}, Action::kConvert, With([](BatchArguments& a) { a.progress = true; })},
      // The output folder in each of its forms; it may begin with "-".
      {{"-o", "out"}, Action::kConvert, With([](BatchArguments& a) { a.output_dir = "out"; })},
      {{"-oout"}, Action::kConvert, With([](BatchArguments& a) { a.output_dir = "out"; })},
      {{"-ko", "out"}, Action::kConvert, With([](BatchArguments& a) { a.keep_going = true; a.output_dir = "out"; })},
      {{"--output-dir=out"}, Action::kConvert, With([](BatchArguments& a) { a.output_dir = "out"; })},
      {{"--output-dir", "-k"}, Action::kConvert, With([](BatchArguments& a) { a.output_dir = "-k"; })},
      // (A std::string: g++ 12 warns falsely of an overlapping copy where a
      // one-letter literal is assigned.)
      {{"--out=o", "--output-dir=p"}, Action::kConvert, With([](BatchArguments& a) { a.output_dir = std::string("p"); })},
      // Options anywhere among the operands; "--" ends them; "-" is one.
      {{"a", "-k", "b"}, Action::kConvert, With([](BatchArguments& a) { a.keep_going = true; a.directories = {"a", "b"}; })},
      {{"-k", "--", "-n", "--"}, Action::kConvert, With([](BatchArguments& a) { a.keep_going = true; a.directories = {"-n", "--"}; })},
      {{"-"}, Action::kConvert, With([](BatchArguments& a) { a.directories = {"-"}; })},
      // The help and the version where they are reached, before what
      // follows them is looked at.
      {{"-x", "--help"}, Action::kRefuse, {}, "unrecognized option \"-x\""},
      {{"-o", "-h"}, Action::kConvert, With([](BatchArguments& a) { a.output_dir = "-h"; })},
      {{"-kh", "-x"}, Action::kHelp},
      {{"--he"}, Action::kHelp},
      {{"--", "--help"}, Action::kConvert, With([](BatchArguments& a) { a.directories = {"--help"}; })},
      {{"-V", "-x"}, Action::kVersion},
      {{"--version"}, Action::kVersion},
      {{"-x", "-V"}, Action::kRefuse, {}, "unrecognized option \"-x\""},
      // Refusals, each naming the argument as it was given.
      {{"--bogus"}, Action::kRefuse, {}, "unrecognized option \"--bogus\""},
      {{"-kz"}, Action::kRefuse, {}, "unrecognized option \"-kz\""},
      {{"--quiet=yes"}, Action::kRefuse, {}, "unrecognized option \"--quiet=yes\""},
      {{"--pr"}, Action::kConvert, With([](BatchArguments& a) { a.progress = true; })},
      {{"--no"}, Action::kConvert, With([](BatchArguments& a) { a.progress = false; })},
      {{"-o"}, Action::kRefuse, {}, "option \"-o\" needs a folder"},
      {{"-ko"}, Action::kRefuse, {}, "option \"-ko\" needs a folder"},
      {{"--output-dir"}, Action::kRefuse, {}, "option \"--output-dir\" needs a folder"},
      {{"-o", ""}, Action::kRefuse, {}, "the output folder may not be empty"},
      {{"--output-dir="}, Action::kRefuse, {}, "the output folder may not be empty"},
      {{"a", ""}, Action::kRefuse, {}, "a folder may not be empty"},
      {{"--watch", "--dry-run"}, Action::kRefuse, {}, "--watch converts files: it cannot be a dry run"},
      // --poll's interval: optional, joined, in seconds with up to a
      // millisecond's fraction; the default is 0 here (the watch's own).
      {{"-w", "--poll"}, Action::kConvert, With([](BatchArguments& a) { a.watch = true; a.poll_milliseconds = 0; })},
      {{"-w", "--poll=0.5"}, Action::kConvert, With([](BatchArguments& a) { a.watch = true; a.poll_milliseconds = 500; })},
      {{"-w", "--po=30"}, Action::kConvert, With([](BatchArguments& a) { a.watch = true; a.poll_milliseconds = 30000; })},
      {{"-w", "--poll=.25"}, Action::kConvert, With([](BatchArguments& a) { a.watch = true; a.poll_milliseconds = 250; })},
      {{"-w", "--poll=3600"}, Action::kConvert, With([](BatchArguments& a) { a.watch = true; a.poll_milliseconds = 3600000; })},
      {{"-w", "--poll", "5"}, Action::kConvert,
       With([](BatchArguments& a) { a.watch = true; a.poll_milliseconds = 0; a.directories = {"5"}; })},
      {{"-w", "--poll=0"}, Action::kRefuse, {}, "option \"--poll\" takes SECONDS from 0.001 to 3600, not \"0\""},
      {{"-w", "--poll=3601"}, Action::kRefuse, {}, "option \"--poll\" takes SECONDS from 0.001 to 3600, not \"3601\""},
      {{"-w", "--poll=1e3"}, Action::kRefuse, {}, "option \"--poll\" takes SECONDS from 0.001 to 3600, not \"1e3\""},
      {{"-w", "--poll="}, Action::kRefuse, {}, "option \"--poll\" takes SECONDS from 0.001 to 3600, not \"\""},
      {{"-w", "--poll=-1"}, Action::kRefuse, {}, "option \"--poll\" takes SECONDS from 0.001 to 3600, not \"-1\""},
      {{"--poll=2"}, Action::kRefuse, {}, "--poll is a way to watch: it needs --watch"},
      // A prefix of two options names neither.
      {{"--p"}, Action::kRefuse, {}, "unrecognized option \"--p\""},
      // An unprintable argument is shown escaped.
      {{"--\x1b[2J"}, Action::kRefuse, {}, "unrecognized option \"--\\033[2J\""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += "[" + argument + "] ";
    SCOPED_TRACE(shown);
    const BatchCommandLine parsed = ParseBatchCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, c.action);
    if (c.action == Action::kConvert) ExpectSame(parsed.arguments, c.expected);
    EXPECT_EQ(parsed.refusal, c.refusal);
  }
}

}  // namespace
}  // namespace morvane
