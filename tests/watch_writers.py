#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writers at random in a watched tree, against `morvane-convert --watch -r`.

Several writers make, rewrite (with and without truncating), append to,
link in while still writing, rename in and out, and remove ".aqi" files
at random pauses in a watched tree of folders, each logging the versions
it closed. Afterwards every file's last version has its output, equal to
what a batch run makes of it; no file was told written more often than it
had versions; no temporary is left; and SIGTERM ends the watch with the
JSON stream's end.

Usage: watch_writers.py TOOL [--rounds N] [--seconds S] [--seed X]
       watch_writers.py TOOL.EXE --windows WINE-RUN RANDOM-WRITER.EXE [...]
With --windows, the Windows build's watch runs under Wine and the writers
are Windows programs (random_writer.exe), which the Windows build sees as
it sees a logger's handle; a Linux process's writes it cannot see.
"""

import argparse
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

FOLDERS = ["", "a", "b", "a/deep"]
WRITERS = 4
NAMES_PER_WRITER = 6


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_until(condition, what, seconds=30):
    """Polls the state the watch leaves (its report, its outputs) up to a deadline."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            fail("waited %d s for %s" % (seconds, what))
        time.sleep(0.05)


def content(rng, lines):
    """A valid input: a heading and `lines` records of fixed width."""
    return b"h\r" + b"".join(b"%06d,%03d,%03d\r" % (rng.randrange(10**6), rng.randrange(1000), rng.randrange(1000))
                             for _ in range(lines))


def windows_path(path):
    """The path as a Windows program names it: Wine's drive Z: is the root."""
    return "Z:" + path.replace("/", "\\")


def linux_path(path):
    return path[2:].replace("\\", "/") if path[1:2] == ":" else path


class Writer(threading.Thread):
    def __init__(self, number, hot, outside, seed, seconds):
        super().__init__()
        self.rng = random.Random(seed)
        self.hot = hot
        self.outside = outside
        self.until = time.monotonic() + seconds
        self.names = ["w%d_%d.aqi" % (number, i) for i in range(NAMES_PER_WRITER)]
        self.where = {}      # name -> its folder, while it is in the tree
        self.versions = {}   # name -> versions closed in the tree
        self.failure = None

    def pause(self):
        time.sleep(self.rng.choice([0, 0, 0.001, 0.005, 0.02, 0.1]))

    def path(self, name):
        return os.path.join(self.hot, self.where[name], name)

    def write_through(self, descriptor, data):
        """Writes `data` in one to three pieces, pausing between them."""
        cuts = sorted(self.rng.sample(range(1, len(data)), self.rng.randrange(0, 3)))
        start = 0
        for cut in cuts + [len(data)]:
            os.write(descriptor, data[start:cut])
            start = cut
            self.pause()

    def counted(self, name):
        self.versions[name] = self.versions.get(name, 0) + 1

    def step(self):
        name = self.rng.choice(self.names)
        there = name in self.where
        action = self.rng.choice(["make", "rewrite", "in_place", "append", "link_open", "rename_in", "rename_out",
                                  "remove"] if there else ["make", "link_open", "rename_in"])
        if action in ("make", "rewrite"):
            if not there:
                self.where[name] = self.rng.choice(FOLDERS)
            descriptor = os.open(self.path(name), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            self.write_through(descriptor, content(self.rng, self.rng.randrange(1, 4)))
            os.close(descriptor)
            self.counted(name)
        elif action == "in_place":
            # The same size (every record is 15 bytes), written over without
            # truncating.
            lines = (os.path.getsize(self.path(name)) - 2) // 15
            descriptor = os.open(self.path(name), os.O_WRONLY)
            self.write_through(descriptor, content(self.rng, lines))
            os.close(descriptor)
            self.counted(name)
        elif action == "append":
            descriptor = os.open(self.path(name), os.O_WRONLY | os.O_APPEND)
            self.write_through(descriptor, content(self.rng, 1)[2:])
            os.close(descriptor)
            self.counted(name)
        elif action == "link_open":
            # Linked in while its writer, outside the tree, still writes it.
            if there:
                os.unlink(self.path(name))
            self.where[name] = self.rng.choice(FOLDERS)
            source = os.path.join(self.outside, name)
            descriptor = os.open(source, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            data = content(self.rng, 3)
            os.write(descriptor, data[:7])
            os.link(source, self.path(name))
            self.pause()
            os.write(descriptor, data[7:])
            os.close(descriptor)
            os.unlink(source)
            self.counted(name)
        elif action == "rename_in":
            source = os.path.join(self.outside, name)
            with open(source, "wb") as f:
                f.write(content(self.rng, self.rng.randrange(1, 4)))
            if not there:
                self.where[name] = self.rng.choice(FOLDERS)
            os.rename(source, self.path(name))
            self.counted(name)
        elif action == "rename_out":
            os.rename(self.path(name), os.path.join(self.outside, name))
            os.unlink(os.path.join(self.outside, name))
            del self.where[name]
        elif action == "remove":
            os.unlink(self.path(name))
            del self.where[name]

    def run(self):
        try:
            while time.monotonic() < self.until:
                self.step()
                self.pause()
        except Exception as failure:  # reported by the round, which fails
            self.failure = failure


class WindowsWriter:
    """A writer as a Windows program under Wine: random_writer.exe, which
    logs where its files are and how many versions each had."""

    def __init__(self, number, hot, outside, seed, seconds, wine_run, program):
        self.log = os.path.join(outside, "writer%d.log" % number)
        self.process = subprocess.Popen([wine_run, program, windows_path(hot), windows_path(outside), str(number),
                                         str(seed), str(seconds), windows_path(self.log)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.where = {}
        self.versions = {}
        self.failure = None

    def start(self):
        pass  # started as it was made

    def join(self):
        _, err = self.process.communicate(timeout=300)
        if self.process.returncode != 0:
            self.failure = "status %d: %s" % (self.process.returncode, err.decode(errors="replace"))
            return
        with open(self.log, encoding="utf-8") as f:
            for line in f:
                name, versions, folder = line.rstrip("\n").split("\t")
                self.versions[name] = int(versions)
                if folder != "-":
                    self.where[name] = "" if folder == "." else folder.replace("\\", "/")
        os.remove(self.log)


def events_of(report):
    with open(report, "rb") as f:
        lines = f.read().split(b"\n")
    return [json.loads(line) for line in lines[:-1]]  # the last may be cut


def round_of(tool, seed, seconds, windows=None):
    work = tempfile.mkdtemp()
    try:
        hot = os.path.join(work, "hot")
        outside = os.path.join(work, "outside")
        for folder in FOLDERS:
            os.makedirs(os.path.join(hot, folder), exist_ok=True)
        os.makedirs(outside)
        report = os.path.join(work, "report.json")
        # The tool's command, for the watch and the batch runs.
        command = [windows[0], tool] if windows else [tool]
        named = windows_path if windows else (lambda path: path)
        with open(report, "wb") as out, open(os.path.join(work, "err"), "wb") as err:
            watch = subprocess.Popen(command + ["--watch", "-r", "--json", named(hot)], stdout=out, stderr=err)
        try:
            wait_until(lambda: any(e["event"] == "summary" for e in events_of(report)), "the first run's summary")
            writers = [WindowsWriter(i, hot, outside, seed * 100 + i, seconds, *windows) if windows else
                       Writer(i, hot, outside, seed * 100 + i, seconds) for i in range(WRITERS)]
            for writer in writers:
                writer.start()
            for writer in writers:
                writer.join()
                if writer.failure:
                    fail("writer: %r" % writer.failure)
            # Each file's last version, converted by a batch run of a copy.
            check = os.path.join(work, "check")
            expected = {}
            for writer in writers:
                for name, folder in writer.where.items():
                    os.makedirs(os.path.join(check, folder), exist_ok=True)
                    shutil.copyfile(os.path.join(hot, folder, name), os.path.join(check, folder, name))
                    expected[os.path.join(folder, name[:-4].upper() + ".txt")] = None
            if expected:
                subprocess.run(command + ["-r", "-q", named(check)], check=True, stdout=subprocess.DEVNULL)
            for output in expected:
                with open(os.path.join(check, output), "rb") as f:
                    expected[output] = f.read()

            def converted():
                for output, data in expected.items():
                    try:
                        with open(os.path.join(hot, output), "rb") as f:
                            if f.read() != data:
                                return False
                    except FileNotFoundError:
                        return False
                return True
            wait_until(converted, "every last version's output (seed %d)" % seed, 60 if windows else 30)
            # Told no more often than it had versions.
            written = {}
            for event in events_of(report):
                if event["event"] == "written":
                    key = os.path.normpath(os.path.join(linux_path(event["folder"]), event["input"]))
                    written[key] = written.get(key, 0) + 1
                # A file removed or cut short while it was read fails, and
                # its next version is converted; no version is ever invalid.
                if event["event"] == "rejected":
                    fail("seed %d: %s" % (seed, event))
            for writer in writers:
                for name, versions in writer.versions.items():
                    for folder in FOLDERS:
                        key = os.path.normpath(os.path.join(hot, folder, name))
                        if written.get(key, 0) > versions:
                            fail("seed %d: %s told written %d times, for %d versions" %
                                 (seed, key, written[key], versions))
            left = [os.path.join(d, n) for d, _, names in os.walk(hot) for n in names if n.startswith(".morvane")]
            if left:
                fail("seed %d: left behind: %s" % (seed, left))
        finally:
            watch.send_signal(signal.SIGTERM)
            status = watch.wait(timeout=30)
        # Wine ends a Windows program at SIGTERM without telling it (no
        # console event comes): its end under Wine is tried with Ctrl+C, in
        # windows_batch_test.sh.
        if windows:
            pass
        elif status != 0:
            fail("seed %d: the watch ended with %d after SIGTERM" % (seed, status))
        elif events_of(report)[-1] != {"event": "end", "status": 0}:
            fail("seed %d: the report ends with %s" % (seed, events_of(report)[-1]))
        print("ok: seed %d, %d files at the end, %d outputs told" % (seed, len(expected), sum(written.values())))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=3)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--windows", nargs=2, metavar=("WINE_RUN", "RANDOM_WRITER"))
    arguments = parser.parse_args()
    first = arguments.seed if arguments.seed is not None else random.randrange(10**6)
    for seed in range(first, first + arguments.rounds):
        round_of(os.path.abspath(arguments.tool), seed, arguments.seconds,
                 [os.path.abspath(path) for path in arguments.windows] if arguments.windows else None)
    print("PASS")


if __name__ == "__main__":
    main()
