#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The batch tool as scripts use it, one table of cases for both builds.

Each case lays out a folder, runs the tool there one or more times and
compares its exit status, its standard output and error, and the files
afterwards. The same table runs against the Linux tool and against the
Windows one under Wine; where the platforms truly differ, a value is an
OnPlatforms that names why.

Usage:
  batch_tool_cases.py --list [--platform linux|windows]
  batch_tool_cases.py --platform linux --case NAME -- TOOL
  batch_tool_cases.py --platform windows --case NAME -- WINE-RUN TOOL.EXE
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from typing import Optional


@dataclass(frozen=True)
class OnPlatforms:
    """A value that differs between the builds, and why it does."""
    linux: object
    windows: object
    why: str

    def on(self, platform):
        return self.linux if platform == "linux" else self.windows


@dataclass
class Run:
    """One run of the tool, what comes before it, and what it must give.

    Texts are bytes written as latin-1 strings ("\\xc3\\xa9" is UTF-8 é).
    In `err`, `out` and `out_starts`, "{dir}" is the folder the tool runs in
    and "{path:X}" the path of X there, both as the tool names them.
    """
    args: list
    status: int = 0
    out: Optional[str] = None         # None: not compared
    out_starts: Optional[str] = None  # the output begins so
    out_contains: Optional[object] = None  # the output holds this
    err: str = ""
    err_matches: Optional[str] = None  # a regular expression for the whole of it, instead of `err`
    files: dict = field(default_factory=dict)  # path -> content, or None for absent
    unchanged: bool = False  # a dry run: the folder is as it was
    write: dict = field(default_factory=dict)  # before the run: path -> content
    remove: list = field(default_factory=list)  # before the run
    times: dict = field(default_factory=dict)  # before the run: path -> (seconds, nanoseconds)


@dataclass
class Case:
    name: str
    what: str
    files: dict  # path -> content; a path ending in "/" is a folder
    runs: list
    read_only: list = field(default_factory=list)
    links: dict = field(default_factory=dict)  # link -> what it points to
    hard_links: dict = field(default_factory=dict)  # new name -> the file it is
    fifos: list = field(default_factory=list)
    platforms: tuple = ("linux", "windows")
    why_one_platform: str = ""


TRY_HELP = 'Try "morvane-convert --help".\n'
A = "A,I,20abc\r\n"
C = "C,I,20xyz\r\n"
INPUT_TIME = 1700000000
THREE_FOLDERS = {"in1/a.aqi": "h\rabc", "in1/b.aqi": "h\rab", "in2/c.aqi": "h\rxyz", "in3/a.aqi": "h\rdef",
                 "empty/": None, "out/": None, "plain.txt": "not a folder"}
TWO_REPORTS = ('in1:\n2 ".aqi" files\nWritten: A.txt\nRejected: b.aqi\nErrors in 1 files\n\n'
               'in2:\n1 ".aqi" files\nWritten: C.txt\nNo errors found\n')
NO_FILES_IN_EMPTY = 'morvane-convert: In Morvane`s directory "{path:empty}" there are no ".aqi" files\n'
WRITTEN_ONE = '1 ".aqi" files\nWritten: A.txt\nNo errors found; 0 up to date\n'
UP_TO_DATE_ONE = '1 ".aqi" files\nUp to date: A.txt\nNo errors found; 1 up to date\n'
A_REFUSED = "morvane-convert: A.txt: cannot write: File access denied\n"
# What is at the output name is not an output that can be up to date: a dry
# run would write it, and the run writes it, leaving the input as it was.
CONVERTED_OVER_THE_INPUT = [
    Run(["-n", "-u"], 0, '1 ".aqi" files\nWould write: A.txt\nNo errors found; 0 up to date\n', unchanged=True),
    Run(["-u"], 0, WRITTEN_ONE, files={"A.txt": A, "a.aqi": "h\rabc"}),
    Run(["-u"], 0, UP_TO_DATE_ONE)]


# A tree of folders for --recursive: nested, empty, a name that needs
# quoting, a folder with only a rejected file, and a link to a folder
# outside the tree, which is not followed.
TREE = {"arch/top.aqi": "h\rabc", "arch/st1/2025/a.aqi": "h\rdef", "arch/st2/b.aqi": "h\rab", "arch/empty/": None,
        "arch/st 3/c.aqi": "h\rxyz", "elsewhere/z.aqi": "h\rzzz", "out/": None, "copy/2025/a.aqi": "h\rghi"}
TREE_LINKS = {"arch/st2/link": "../../elsewhere"}
TOP = "TOP,I,20abc\r\n"
TREE_A = "A,I,20def\r\n"
TREE_C = "C,I,20xyz\r\n"
# The folders in the order of their listed names ("ST 3" before "ST1"),
# each under its heading, then one summary for the whole run.
TREE_HEADED = [("arch", "TOP.txt"), (OnPlatforms("'arch/st 3'", '"arch\\st 3"', "each platform's quoting and "
                                                 "separator"), "C.txt"),
               ("arch{/}st1{/}2025", "A.txt"), ("arch{/}st2", None)]


# A folder more than 260 characters below the tree's root, beyond what
# Windows paths reach without the "\\?\" form.
DEEP = "/".join(f"level-{level:02d}-of-a-deep-station-archive" for level in range(10))


def tree_report(verb, summary, failing=None):
    """The report of a run over TREE: each folder's heading, its listing and
    its file, then `summary`; `verb` is "Written", "Would write" or "Up to
    date". With `failing` "stops" or "goes on", the output of arch/st1/2025
    fails, and the run stops there or goes on."""
    def part(platform):
        parts = []
        for heading, output in TREE_HEADED:
            failed = failing is not None and output == "A.txt"
            line = "" if failed else f"{verb}: {output}\n" if output else "Rejected: b.aqi\n"
            shown = heading.on(platform) if isinstance(heading, OnPlatforms) else heading
            parts.append(f'{shown}:\n1 ".aqi" files\n{line}')
            if failed and failing == "stops":
                break
        return "\n".join(parts) + summary
    return OnPlatforms(part("linux"), part("windows"), "each platform's quoting and separator")


def several_folders(name, what, args, status, out, err="", files=None, unchanged=False):
    return Case(name, what, THREE_FOLDERS, [Run(args, status, out, err=err, files=files or {}, unchanged=unchanged)])


def update_case(name, what, args, output, output_time, out, written):
    """--update with an output whose time is `output_time` (seconds,
    nanoseconds) from the input's."""
    files = {"a.aqi": "h\rabc", "out/": None}
    times = {"a.aqi": (INPUT_TIME, 500)}
    if output is not None:
        files[output] = "old"
        times[output] = (INPUT_TIME + output_time[0], output_time[1])
    checked = "out/A.txt" if "-o" in args else output or "A.txt"
    return Case(name, what, files, [Run(args, 0, out, files={checked: written}, times=times)])


CASES = [
    Case("current_directory", "converts the current directory, then again after a file is removed",
         {"a.aqi": "h\r1,2,3\r", "b.aqi": "h\rab", "c.aqi": "h\rxyz"},
         [Run([], 1, '3 ".aqi" files\nWritten: A.txt\nRejected: b.aqi\nWritten: C.txt\nErrors in 1 files\n',
              files={"A.txt": "A,I,201,200,3\r\n", "C.txt": "C,I,20xyz\r\n", "B.txt": None}),
          Run([], 0, '2 ".aqi" files\nWritten: A.txt\nWritten: C.txt\nNo errors found\n', remove=["b.aqi"])]),
    Case("directory_argument", "converts the directory given, whose name holds a space",
         {"data dir/x.aqi": "h\rabc"}, [Run(["data dir"], 0, files={"data dir/X.txt": "X,I,20abc\r\n"})]),
    Case("no_input_files", "a folder without input files is a failure, the current one too", {"empty/": None},
         [Run(["empty"], 2, "", err=NO_FILES_IN_EMPTY),
          Run([], 2, "", err='morvane-convert: In Morvane`s directory "{dir}" there are no ".aqi" files\n')]),
    Case("missing_folder", "a folder that is not there", {},
         [Run(["no-such-folder"], 2, "", err="morvane-convert: no-such-folder: cannot open: File not found\n")]),
    Case("system_text", "a code the message table lacks comes with the system's own text for it", {},
         [Run(["a?b"], 2, "", err_matches=r'morvane-convert: "a\?b": cannot open: I/O error 123 \(.+\)\n')],
         platforms=("windows",), why_one_platform='"?" is no character of a Windows name (ERROR_INVALID_NAME); on '
                                                 'Linux it is one'),
    Case("file_as_folder", "a file given as the folder says it is not one", {"quarterly report.aqi": "h\rabc"},
         [Run(["quarterly report.aqi"], 2, "",
              err=OnPlatforms("morvane-convert: 'quarterly report.aqi': cannot open: Not a folder\n",
                              'morvane-convert: "quarterly report.aqi": cannot open: Not a folder\n',
                              "names are quoted as each platform's shell reads them back"))]),
    Case("read_only_output", "a read-only output stops the run and stays; with -k the rest is converted",
         {"a.aqi": "h\rabc", "A.txt": "locked", "b.aqi": "h\rdef"},
         [Run([], 2, '2 ".aqi" files\nErrors in 1 files\n',
              err="morvane-convert: A.txt: cannot write: File access denied\n",
              files={"A.txt": "locked", "B.txt": None}),
          Run(["-n"], 2, '2 ".aqi" files\nErrors in 1 files\n',
              err="morvane-convert: A.txt: cannot write: File access denied\n", unchanged=True),
          Run(["--keep-going"], 2, '2 ".aqi" files\nWritten: B.txt\nErrors in 1 files\n',
              err="morvane-convert: A.txt: cannot write: File access denied\n",
              files={"A.txt": "locked", "B.txt": "B,I,20def\r\n"})],
         read_only=["A.txt"]),
    Case("help", "the help, however it is asked for", {},
         [Run(["--help"], 0, out_starts="Usage: morvane-convert [OPTION]... [DIRECTORY]...\n"),
          Run(["-h"], 0, out_starts="Usage: morvane-convert [OPTION]... [DIRECTORY]...\n")]),
    Case("help_on_ending_a_watch", "the help says what ends a watch from outside, as the platform asks", {},
         [Run(["--help"], 0, out_contains=OnPlatforms(
             "status 2 when a directory is gone, 0 on SIGTERM\n",
             "status 2 when a directory is gone, 130 on Ctrl+C,\n"
             "                        Ctrl+Break, the console's closing, logoff or\n"
             "                        shutdown\n",
             "Linux asks a service to end with SIGTERM; Windows asks a console program by its console's "
             "events"))]),
    Case("help_slash_question", "Windows programs take /? for the help", {},
         [Run(["/?"], 0, out_starts="Usage: morvane-convert [OPTION]... [DIRECTORY]...\n")],
         platforms=("windows",), why_one_platform="/? is a Windows convention; on Linux it is a path"),
    Case("version", "the version", {},
         [Run(["--version"], 0, "morvane-convert 1.05 beta\n"), Run(["-V"], 0, "morvane-convert 1.05 beta\n")]),
    Case("bad_arguments", "bad arguments are refused with a hint", {"a.aqi": "h\rabc"},
         [Run(["--bogus"], 2, "", err='morvane-convert: unrecognized option "--bogus"\n' + TRY_HELP),
          Run(["-o"], 2, "", err='morvane-convert: option "-o" needs a folder\n' + TRY_HELP),
          Run([""], 2, "", err="morvane-convert: a folder may not be empty\n" + TRY_HELP, files={"A.txt": None}),
          Run(["in", ""], 2, "", err="morvane-convert: a folder may not be empty\n" + TRY_HELP,
              files={"A.txt": None}),
          Run(["-o", ""], 2, "", err="morvane-convert: the output folder may not be empty\n" + TRY_HELP,
              files={"A.txt": None})]),
    Case("options_end", '"--" ends the options: a folder may then begin with a dash', {"-x/a.aqi": "h\rabc"},
         [Run(["--", "-x"], 0, files={"-x/A.txt": A})]),
    several_folders("two_folders", "each folder's report under its heading", ["in1", "in2"], 1, TWO_REPORTS,
                    files={"in1/A.txt": A, "in2/C.txt": C}),
    several_folders("failed_folder_ends_the_run", "a folder's failure ends the run there", ["empty", "in2"], 2,
                    "empty:\n", err=NO_FILES_IN_EMPTY, files={"in2/C.txt": None}),
    several_folders("failed_folder_with_keep_going", "-k goes on after a folder's failure", ["-k", "empty", "in2"],
                    2, 'empty:\n\nin2:\n1 ".aqi" files\nWritten: C.txt\nNo errors found\n', err=NO_FILES_IN_EMPTY,
                    files={"in2/C.txt": C}),
    several_folders("quiet", "-q keeps the summary only", ["in2", "-q"], 0, "No errors found\n",
                    files={"in2/C.txt": C}),
    several_folders("quiet_headed", "-q keeps the headings with several folders", ["in1", "-q", "in2"], 1,
                    "in1:\nErrors in 1 files\n\nin2:\nNo errors found\n", files={"in2/C.txt": C}),
    several_folders("output_folder", "-o writes every output there", ["-o", "out", "in1", "in2"], 1, TWO_REPORTS,
                    files={"out/A.txt": A, "out/C.txt": C, "in1/A.txt": None, "in2/C.txt": None}),
    several_folders("output_folder_collision", "two inputs for one output in -o's folder stop the run",
                    ["in1", "in3", "--output-dir", "out"], 2,
                    'in1:\n2 ".aqi" files\nWritten: A.txt\nRejected: b.aqi\nErrors in 1 files\n\n'
                    'in3:\n1 ".aqi" files\nErrors in 1 files\n',
                    err='morvane-convert: The files "{path:in1/a.aqi}" and "{path:in3/a.aqi}" would both be '
                        'converted to "A.txt"\n', files={"out/A.txt": A}),
    several_folders("output_folder_a_file", "-o naming a file", ["-o", "plain.txt", "in2"], 2, "",
                    err="morvane-convert: plain.txt: cannot open: Not a folder\n"),
    several_folders("output_folder_made", "-o naming nothing makes that folder", ["-o", "made", "in2"], 0,
                    '1 ".aqi" files\nWritten: C.txt\nNo errors found\n', files={"made/C.txt": C, "in2/C.txt": None}),
    several_folders("output_folder_made_named_as_a_folder", "-o naming nothing, with a separator at its end",
                    ["-o", "made/", "in2"], 0, '1 ".aqi" files\nWritten: C.txt\nNo errors found\n',
                    files={"made/C.txt": C}),
    several_folders("output_folder_made_with_a_dot", "-o naming nothing, a name that begins with a dot",
                    ["-o", ".out", "in2"], 0, '1 ".aqi" files\nWritten: C.txt\nNo errors found\n',
                    files={".out/C.txt": C, "out/C.txt": None}),
    several_folders("output_folder_parent_missing", "-o makes one folder, not the folders above it",
                    ["-o", "missing/deeper", "in2"], 2, "",
                    err="morvane-convert: missing/: cannot open: File not found\n",
                    files={"missing/": None, "in2/C.txt": None}),
    several_folders("dry_run_into_a_folder_to_be_made", "-n with -o naming nothing makes nothing",
                    ["-n", "-o", "made", "in2"], 0, '1 ".aqi" files\nWould write: C.txt\nNo errors found\n',
                    unchanged=True),
    several_folders("output_folder_the_input", "-o naming the input folder", ["-o", "in2", "in2"], 0,
                    '1 ".aqi" files\nWritten: C.txt\nNo errors found\n', files={"in2/C.txt": C}),
    several_folders("dry_run", "-n tells what would be written and writes nothing", ["-n", "in1", "in3"], 1,
                    'in1:\n2 ".aqi" files\nWould write: A.txt\nRejected: b.aqi\nErrors in 1 files\n\n'
                    'in3:\n1 ".aqi" files\nWould write: A.txt\nNo errors found\n', unchanged=True),
    several_folders("dry_run_quiet", "-nq", ["-nq", "in1"], 1, "Errors in 1 files\n", unchanged=True),
    several_folders("dry_run_into_a_folder", "-n with -o writes nothing there", ["in2", "-n", "-o", "out"], 0,
                    '1 ".aqi" files\nWould write: C.txt\nNo errors found\n', unchanged=True),
    update_case("update_no_output", "-u converts what has no output", ["-u"], None, None, WRITTEN_ONE, A),
    update_case("update_older_output", "-u converts what has an older output", ["-u"], "A.txt", (-10, 500),
                WRITTEN_ONE, A),
    Case("update_older_below_the_second", "-u compares as finely as the system keeps times",
         {"a.aqi": "h\rabc", "A.txt": "old"},
         [Run(["-u"], 0, OnPlatforms(WRITTEN_ONE, UP_TO_DATE_ONE,
                                     "Linux keeps nanoseconds; Windows keeps units of 100 ns, in which 549 ns "
                                     "and 550 ns are one time"),
              files={"A.txt": OnPlatforms(A, "old", "as the output")},
              times={"a.aqi": (INPUT_TIME, 550), "A.txt": (INPUT_TIME, 549)}),
          Run(["-u"], 0, WRITTEN_ONE, files={"A.txt": A},
              times={"a.aqi": (INPUT_TIME, 550), "A.txt": (INPUT_TIME, 499)})]),
    update_case("update_equal_output", "-u leaves an output as new as its input", ["-u"], "A.txt", (0, 500),
                UP_TO_DATE_ONE, "old"),
    update_case("update_newer_output", "--update leaves a newer output", ["--update"], "A.txt", (10, 0),
                UP_TO_DATE_ONE, "old"),
    update_case("update_quiet", "-uq gives only the count", ["-uq"], "A.txt", (10, 0),
                "No errors found; 1 up to date\n", "old"),
    update_case("update_case_variant", "-u judges an output in another case", ["-u"], "a.txt", (10, 0),
                '1 ".aqi" files\nUp to date: a.txt\nNo errors found; 1 up to date\n', "old"),
    update_case("update_in_the_output_folder", "-u with -o judges the output there", ["-u", "-o", "out"],
                "out/A.txt", (10, 0), UP_TO_DATE_ONE, "old"),
    update_case("update_beside_while_output_folder", "-u with -o ignores an output beside the input",
                ["-u", "-o", "out"], "A.txt", (10, 0), WRITTEN_ONE, A),
    update_case("update_dry_run", "-nu shows what is up to date", ["-nu"], "A.txt", (10, 0), UP_TO_DATE_ONE,
                "old"),
    update_case("update_off", "without -u all is converted", [], "A.txt", (10, 0),
                '1 ".aqi" files\nWritten: A.txt\nNo errors found\n', A),
    Case("update_again", "a touched input is converted again; a rejected one is judged again; a collision stops",
         {"a.aqi": "h\rabc", "b.aqi": "h\rab", "other/a.aqi": "h\rdef"},
         [Run(["-u"], 1, '2 ".aqi" files\nWritten: A.txt\nRejected: b.aqi\nErrors in 1 files; 0 up to date\n'),
          Run(["-u"], 1, '2 ".aqi" files\nUp to date: A.txt\nRejected: b.aqi\nErrors in 1 files; 1 up to date\n'),
          Run(["-u"], 1, '2 ".aqi" files\nWritten: A.txt\nRejected: b.aqi\nErrors in 1 files; 0 up to date\n',
              times={"a.aqi": (4000000000, 0)}),
          # The input's time is still ahead of its new output's.
          Run(["-u", "-o", ".", ".", "other"], 2,
              '.:\n2 ".aqi" files\nWritten: A.txt\nRejected: b.aqi\nErrors in 1 files; 0 up to date\n\n'
              'other:\n1 ".aqi" files\nErrors in 1 files; 0 up to date\n',
              err='morvane-convert: The files "{path:a.aqi}" and "{path:other/a.aqi}" would both be converted '
                  'to "A.txt"\n')]),
    Case("update_through_links", "an output that is a link is judged by the time of what it points to",
         {"a.aqi": "h\rabc", "newer.txt": "old", "older.txt": "old", "sub/a.aqi": "h\rabc"},
         [Run(["-u"], 0, UP_TO_DATE_ONE, times={"a.aqi": (INPUT_TIME, 500), "newer.txt": (INPUT_TIME + 10, 0),
                                                 "A.txt": (INPUT_TIME - 100, 0)}),
          Run(["-u", "sub"], 0, WRITTEN_ONE, times={"sub/a.aqi": (INPUT_TIME, 500), "older.txt": (INPUT_TIME - 10, 0),
                                                     "sub/A.txt": (INPUT_TIME + 100, 0)})],
         links={"A.txt": "newer.txt", "sub/A.txt": "../older.txt"}),
    Case("same_folder_twice", "a folder named twice, by the same path or another, is converted once",
         {"a/x.aqi": "h\rabc", "out/": None},
         [Run(["-k", "-o", "out", "a", "a"], 0, 'a:\n1 ".aqi" files\nWritten: X.txt\nNo errors found\n',
              files={"out/X.txt": "X,I,20abc\r\n"}),
          Run(["a", "./a", "a/"], 0, 'a:\n1 ".aqi" files\nWritten: X.txt\nNo errors found\n')]),
    Case("update_and_a_folder_at_the_output_name", "-u and -n -u refuse a folder at the output name as a run does",
         {"a.aqi": "h\rabc", "A.txt/": None},
         [Run(["-u"], 2, '1 ".aqi" files\nErrors in 1 files; 0 up to date\n', err=A_REFUSED),
          Run(["-n", "-u"], 2, '1 ".aqi" files\nErrors in 1 files; 0 up to date\n', err=A_REFUSED),
          Run([], 2, '1 ".aqi" files\nErrors in 1 files\n', err=A_REFUSED)]),
    Case("update_and_a_link_to_the_input", "the input itself under the output name, by a link, is no output",
         {"a.aqi": "h\rabc"}, CONVERTED_OVER_THE_INPUT, links={"A.txt": "a.aqi"}),
    Case("update_and_a_hard_link_to_the_input", "the input itself under the output name, by a hard link, is no output",
         {"a.aqi": "h\rabc"}, CONVERTED_OVER_THE_INPUT, hard_links={"A.txt": "a.aqi"}),
    Case("update_and_a_fifo_at_the_output_name", "a FIFO at the output name is no output: it is replaced",
         {"a.aqi": "h\rabc"}, CONVERTED_OVER_THE_INPUT, fifos=["A.txt"], platforms=("linux",),
         why_one_platform="Windows has no FIFOs in its folders"),
    Case("names_on_disk", "the report names the files as they are on disk",
         {"lf-only.aqi": "h\nabc\n", "mixed.aqi": "h\rabc", "Mixed.TXT": "old"},
         [Run([], 1, '2 ".aqi" files\nRejected: lf-only.aqi\nWritten: Mixed.TXT\nErrors in 1 files\n',
              files={"Mixed.TXT": "MIXED,I,20abc\r\n"})]),
    Case("names_that_need_quoting", "names that need quoting are quoted as the platform's shell reads them back",
         {"quarterly report.aqi": "h\rabc", "a&b.aqi": "h\rabc", "it's.aqi": "h\rabc",
          "x\xe2\x80\xaetxt.aqi": "h\rabc"},
         [Run([], 0, OnPlatforms(
             "4 \".aqi\" files\nWritten: 'A&B.txt'\nWritten: 'IT'\\''S.txt'\nWritten: 'QUARTERLY REPORT.txt'\n"
             "Written: 'X'$'\\342\\200\\256''TXT.txt'\nNo errors found\n",
             '4 ".aqi" files\nWritten: "A&B.txt"\nWritten: "IT\'S.txt"\nWritten: "QUARTERLY REPORT.txt"\n'
             'Written: "X<U+202E>TXT.txt"\nNo errors found\n',
             "a POSIX shell's quoting on Linux; cmd's and PowerShell's double quotes on Windows, where a "
             "character that would rearrange the text shows as <U+XXXX>"))]),
    Case("names_that_could_act_on_a_terminal", "control bytes and bytes that are not UTF-8 are shown escaped",
         {"esc\x1b[31mred.aqi": "h\rab", "x\r\nWritten: FAKE,ROW.aqi": "h\rabc", "it's here.aqi": "h\rabc",
          "\xc3\xa9t\xc3\xa9.aqi": "h\rabc", "latin\xe9.aqi": "h\rabc"},
         [Run([], 1, '5 ".aqi" files\n'
                     "Rejected: 'esc'$'\\033''[31mred.aqi'\n"
                     "Written: 'IT'\\''S HERE.txt'\n"
                     "Written: 'LATIN'$'\\351''.txt'\n"
                     "Written: 'X'$'\\r\\n''WRITTEN: FAKE,ROW.txt'\n"
                     "Written: \xc3\xa9T\xc3\xa9.txt\n"
                     "Errors in 1 files\n")],
         platforms=("linux",),
         why_one_platform="Windows names hold no control characters, and are UTF-16, never invalid bytes"),
    Case("names_outside_ascii", "names outside ASCII keep their bytes; the stem in the data is the listed name",
         {"caf\xc3\xa9.aqi": "h\rabc"},
         [Run([], 0, '1 ".aqi" files\nWritten: CAF\xc3\xa9.txt\nNo errors found\n',
              files={"CAF\xc3\xa9.txt": OnPlatforms("CAF\xc3\xa9,I,20abc\r\n", "CAF\xe9,I,20abc\r\n",
                                                   "the listed name is the name's bytes on Linux and the name "
                                                   "in the ANSI code page (1252 here) on Windows")})]),
    Case("tree", "-r converts every folder of the tree with files, each under its heading, one summary for all; "
                 "a link to a folder is not followed",
         TREE, [Run(["-r", "arch"], 1, tree_report("Written", "Errors in 1 files\n"),
                    files={"arch/TOP.txt": TOP, "arch/st1/2025/A.txt": TREE_A, "arch/st 3/C.txt": TREE_C,
                           "elsewhere/Z.txt": None}),
                Run(["-r", "-u", "arch"], 1, tree_report("Up to date", "Errors in 1 files; 3 up to date\n")),
                Run(["--recursive", "-q", "arch"], 1, "Errors in 1 files\n")],
         links=TREE_LINKS),
    Case("tree_into_an_output_folder", "-r -o makes the tree's folders under the output folder as needed",
         TREE, [Run(["-r", "-n", "-o", "out", "arch"], 1, tree_report("Would write", "Errors in 1 files\n"),
                    unchanged=True),
                Run(["-r", "-o", "out", "arch"], 1, tree_report("Written", "Errors in 1 files\n"),
                    files={"out/TOP.txt": TOP, "out/st1/2025/A.txt": TREE_A, "out/st 3/C.txt": TREE_C,
                           "arch/TOP.txt": None, "out/empty": None, "out/elsewhere": None}),
                Run(["-r", "-n", "-o", "out", "arch"], 1, tree_report("Would write", "Errors in 1 files\n"),
                    unchanged=True)],
         links=TREE_LINKS),
    Case("trees_into_one_output_folder", "two trees into one output folder: one output for two inputs stops the run",
         TREE, [Run(["-r", "-o", "out", "arch/st1", "copy"], 2,
                    'arch/st1{/}2025:\n1 ".aqi" files\nWritten: A.txt\n\ncopy{/}2025:\n1 ".aqi" files\n'
                    'Errors in 1 files\n',
                    err='morvane-convert: The files "{path:arch/st1/2025/a.aqi}" and "{path:copy/2025/a.aqi}" '
                        'would both be converted to "A.txt"\n', files={"out/2025/A.txt": TREE_A})],
         links=TREE_LINKS),
    Case("tree_deeper_than_windows_short_paths", "-r reaches and makes folders more than 260 characters deep",
         {f"deep/{DEEP}/a.aqi": "h\rabc", "out/": None},
         [Run(["-r", "deep"], 0, f'deep{{/}}{DEEP.replace("/", "{/}")}:\n1 ".aqi" files\nWritten: A.txt\n'
                                 'No errors found\n', files={f"deep/{DEEP}/A.txt": A}),
          Run(["-r", "-o", "out", "deep"], 0, f'deep{{/}}{DEEP.replace("/", "{/}")}:\n1 ".aqi" files\n'
                                              'Written: A.txt\nNo errors found\n', files={f"out/{DEEP}/A.txt": A})]),
    Case("tree_with_the_output_folder_inside", "-o inside the tree is not walked as part of it",
         {"arch/a.aqi": "h\rabc", "arch/out/stray.aqi": "h\rabc", "arch/sub/b.aqi": "h\rdef"},
         [Run(["-r", "-o", "arch/out", "arch"], 0,
              'arch:\n1 ".aqi" files\nWritten: A.txt\n\narch{/}sub:\n1 ".aqi" files\nWritten: B.txt\nNo errors found\n',
              files={"arch/out/A.txt": A, "arch/out/sub/B.txt": "B,I,20def\r\n", "arch/out/STRAY.txt": None,
                     "arch/out/out": None})]),
    Case("tree_without_input_files", "a tree without input files is a failure, as a folder without any is; "
                                     "the run's summary counts it",
         {"bare/a/": None, "bare/b/c/": None},
         [Run(["-r", "bare"], 2, "Errors in 1 files\n", err=NO_FILES_IN_EMPTY.replace("empty", "bare")),
          Run(["-r", "-k", "bare", "arch"], 2, "Errors in 2 files\n", err=NO_FILES_IN_EMPTY.replace("empty", "bare")
              + "morvane-convert: arch: cannot open: File not found\n")]),
    Case("tree_with_a_failing_folder", "a folder's failure ends a tree's run there; with -k the walk goes on",
         {**TREE, "arch/st1/2025/A.txt": "locked"},
         [Run(["-r", "arch"], 2, tree_report("Written", "Errors in 1 files\n", "stops"),
              err="morvane-convert: A.txt: cannot write: File access denied\n",
              files={"arch/st1/2025/A.txt": "locked", "arch/st2/B.txt": None}),
          Run(["-r", "-k", "arch"], 2, tree_report("Written", "Errors in 2 files\n", "goes on"),
              err="morvane-convert: A.txt: cannot write: File access denied\n",
              files={"arch/st1/2025/A.txt": "locked"})],
         read_only=["arch/st1/2025/A.txt"], links=TREE_LINKS),
    Case("leftovers", "what a killed run left goes with the next run; other names stay",
         {"a.aqi": "h\rabc", ".morvane.4000000-3": "complete but never placed", ".morvane.notes": "notes"},
         [Run(["-q"], 0, "No errors found\n", files={".morvane.4000000-3": None, ".morvane.notes": "notes"})]),
]


def tool_path(platform, relative):
    """A path of the folder the tool runs in, as the tool names it."""
    here = os.getcwd()
    if platform == "windows":
        full = "Z:" + here.replace("/", "\\")
        return full + ("\\" + relative.replace("/", "\\") if relative else "")
    return os.path.join(here, relative) if relative else here


def expand(text, platform):
    if text is None:
        return None
    text = text.replace("{dir}", tool_path(platform, ""))
    text = text.replace("{/}", "\\" if platform == "windows" else "/")
    while "{path:" in text:
        start = text.index("{path:")
        end = text.index("}", start)
        text = text[:start] + tool_path(platform, text[start + 6:end]) + text[end + 1:]
    return text


def on(value, platform):
    return value.on(platform) if isinstance(value, OnPlatforms) else value


def raw(text):
    return text.encode("latin-1")


def write(path, content):
    directory = os.path.dirname(raw(path))
    if directory:
        os.makedirs(directory, exist_ok=True)
    with open(raw(path), "wb") as file:
        file.write(raw(content))


def lay_out(case):
    for path, content in case.files.items():
        if path.endswith("/"):
            os.makedirs(raw(path), exist_ok=True)
        else:
            write(path, content)
    for link, target in case.links.items():
        os.symlink(raw(target), raw(link))
    for name, target in case.hard_links.items():
        os.link(raw(target), raw(name))
    for name in case.fifos:
        os.mkfifo(raw(name))
    for path in case.read_only:
        os.chmod(raw(path), 0o444)


def snapshot():
    tree = {}
    for top, folders, files in os.walk(b"."):
        for name in folders:
            tree[os.path.join(top, name)] = None
        for name in files:
            path = os.path.join(top, name)
            if os.path.islink(path) or not os.path.isfile(path):
                tree[path] = os.readlink(path) if os.path.islink(path) else "(not a regular file)"
                continue
            with open(path, "rb") as file:
                tree[path] = file.read()
    return tree


def prepare(run):
    """What comes before a run: files removed, written, their times set."""
    for path in run.remove:
        os.remove(raw(path))
    for path, content in run.write.items():
        write(path, content)
    for path, (seconds, nanoseconds) in run.times.items():
        stamp = seconds * 1_000_000_000 + nanoseconds
        os.utime(raw(path), ns=(stamp, stamp), follow_symlinks=False)


def run_case(case, platform, tool, seen=None):
    """Runs the case's runs in turn; `seen`, when given, gets each run's
    status, output, error and the folder after it."""
    failures = []

    def check(what, got, expected):
        if got != expected:
            failures.append(f"{what}:\n  got      {got!r}\n  expected {expected!r}")

    for number, run in enumerate(case.runs, 1):
        prepare(run)
        before = snapshot()
        done = subprocess.run(tool + run.args, stdin=subprocess.DEVNULL, capture_output=True)
        label = f"run {number} ({' '.join(repr(argument) for argument in run.args) or 'no arguments'})"
        out = done.stdout.decode("latin-1")
        err = done.stderr.decode("latin-1")
        check(f"{label}: status (stderr: {err!r})", done.returncode, on(run.status, platform))
        if run.out is not None:
            check(f"{label}: standard output", out, expand(on(run.out, platform), platform))
        if run.out_contains is not None and on(run.out_contains, platform) not in out:
            failures.append(f"{label}: standard output holds no {on(run.out_contains, platform)!r}:\n  {out!r}")
        if run.out_starts is not None:
            check(f"{label}: the start of standard output", out[:len(run.out_starts)], run.out_starts)
        if run.err_matches is not None:
            if not re.fullmatch(run.err_matches, err, re.DOTALL):
                failures.append(f"{label}: standard error:\n  got      {err!r}\n  matches  {run.err_matches!r}")
        else:
            check(f"{label}: standard error", err, expand(on(run.err, platform), platform))
        for path, expected in run.files.items():
            expected = on(expected, platform)
            if not os.path.lexists(raw(path)):
                got = None
            elif not os.path.isfile(raw(path)):
                got = "(not a regular file)"  # never opened: a FIFO would wait
            else:
                with open(raw(path), "rb") as file:
                    got = file.read().decode("latin-1")
            check(f"{label}: {path}", got, expected)
        if run.unchanged:
            check(f"{label}: the folder after a dry run", snapshot(), before)
        if seen is not None:
            here = tool_path(platform, "").encode("latin-1")
            seen.append((done.returncode, done.stdout, done.stderr.replace(here, b"{dir}"), snapshot()))
    return failures


SIMPLE_NAME = re.compile(rb"[A-Za-z0-9._-]+")
TEXT_PREFIXES = {"written": b"Written: ", "would_write": b"Would write: ", "rejected": b"Rejected: ",
                 "up_to_date": b"Up to date: "}


def summary_text(event):
    text = b"No errors found" if event["errors"] == 0 else b"Errors in %d files" % event["errors"]
    if "up_to_date" in event:
        text += b"; %d up to date" % event["up_to_date"]
    return text


def check_json_pass(case, platform, tool, text_runs):
    """The case's runs again from the same start, with --json: the same
    statuses, messages and files, and a report of JSON objects, one a line,
    that tells what the text report told."""
    failures = []
    for number, (run, (status, out, err, after)) in enumerate(zip(case.runs, text_runs), 1):
        prepare(run)
        done = subprocess.run(tool + ["--json"] + run.args, stdin=subprocess.DEVNULL, capture_output=True)
        label = f"run {number} with --json ({' '.join(repr(argument) for argument in run.args) or 'no arguments'})"

        def check(what, got, expected):
            if got != expected:
                failures.append(f"{label}: {what}:\n  got      {got!r}\n  expected {expected!r}")

        check("status", done.returncode, status)
        check("standard error", done.stderr.replace(tool_path(platform, "").encode("latin-1"), b"{dir}"), err)
        check("the folder after it", snapshot(), after)
        if out.startswith(b"Usage:") or out.startswith(b"morvane-convert ") or TRY_HELP.encode() in err:
            check("help, version or refusal", done.stdout, out)
            continue
        try:
            events = [json.loads(line) for line in done.stdout.decode("utf-8").splitlines()]
        except (UnicodeDecodeError, json.JSONDecodeError) as error:
            failures.append(f"{label}: not JSON lines ({error}):\n  {done.stdout!r}")
            continue
        if not events or events[-1] != {"event": "end", "status": status}:
            failures.append(f"{label}: the last object is not the end with status {status}: {events[-1:]!r}")
        # The text report's lines, each but the headings and blank lines,
        # from the objects.
        told = []
        for event in events[:-1]:
            kind = event.get("event")
            if kind == "listing":
                told.append(b'%d ".aqi" files' % event["files"])
            elif kind in TEXT_PREFIXES:
                name = os.fsencode(event["input" if kind == "rejected" else "output"])
                told.append(TEXT_PREFIXES[kind] + (name if SIMPLE_NAME.fullmatch(name) else b"(quoted)"))
            elif kind == "summary":
                told.append(summary_text(event))
            elif kind != "failed":
                failures.append(f"{label}: an unknown event {event!r}")
        text_lines = [line for line in out.split(b"\n") if line and not line.endswith(b":")]
        text_lines = [line if not any(line.startswith(prefix) for prefix in TEXT_PREFIXES.values())
                      or SIMPLE_NAME.fullmatch(line.split(b": ", 1)[1]) else line.split(b": ", 1)[0] + b": (quoted)"
                      for line in text_lines]
        check("what the objects tell, as text lines", told, text_lines)
        failed = sum(1 for event in events if event.get("event") == "failed")
        check("failures told", failed, err.count(b"morvane-convert: "))
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--list", action="store_true", help="print the names of the cases for the platform")
    parser.add_argument("--platform", choices=("linux", "windows"), default="linux")
    parser.add_argument("--case", help="the case to run")
    parser.add_argument("tool", nargs="*", help="the command that runs the tool")
    arguments = parser.parse_args()
    cases = [case for case in CASES if arguments.platform in case.platforms]
    if arguments.list:
        print(";".join(case.name for case in cases))
        return 0
    matching = [case for case in cases if case.name == arguments.case]
    if not matching or not arguments.tool:
        parser.error(f"no case {arguments.case!r} for {arguments.platform}, or no tool")
    case = matching[0]
    failures = []
    text_runs = []
    # The case as it is, then once more from the start with --json.
    for json_pass in (False, True):
        work = tempfile.mkdtemp(prefix="batch-case-")
        try:
            os.chdir(work)
            lay_out(case)
            if json_pass:
                failures += check_json_pass(case, arguments.platform, arguments.tool, text_runs)
            else:
                failures += run_case(case, arguments.platform, arguments.tool, text_runs)
        finally:
            os.chdir("/")
            for top, folders, _ in os.walk(work):
                for name in folders:
                    os.chmod(os.path.join(top, name), 0o755)
            shutil.rmtree(work)
    print(f"{case.name}: {case.what}")
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
