#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Times morvane-convert --watch as a hot folder's user meets it.

First the watch is left idle and the processor time and resident memory
of its process are read from /proc before and after; then files are
written one at a time, and for each the time from its writer's close to
the watch's report line is taken. With TREE_FOLDERS, the same again with
--recursive over a tree of that many folders, the files written into them
in turn, and the ratio of the two medians.

Usage: bench/watch.py [BUILD_DIR] [IDLE_SECONDS] [FILES] [TREE_FOLDERS]
       (default 60, 100, none)
"""
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from watch_support import RECORD, processor_seconds, tool_of_build

idle_seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
files = int(sys.argv[3]) if len(sys.argv) > 3 else 100
tree_folders = int(sys.argv[4]) if len(sys.argv) > 4 else 0
tool = tool_of_build()


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def read_line(stream, deadline):
    """The watch's next report line, or None if it is not there in time."""
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            return None
        piece = os.read(stream.fileno(), 1)
        if not piece:
            return None
        line += piece
    return line.decode()


def report_line(stream, deadline):
    """The watch's next line that tells a file, past headings and blank lines."""
    while True:
        line = read_line(stream, deadline)
        if line is None or (line.strip() and not line.rstrip("\n").endswith(":")):
            return line


def measure(work, tree):
    """Idle cost, then each file's delay, of a watch over one folder or,
    with `tree` folders, over a tree of them (32 to a folder)."""
    folder = os.path.join(work, "hot")
    os.mkdir(folder)
    with open(os.path.join(folder, "seed.aqi"), "wb") as seed:
        seed.write(RECORD)  # the first run converts it and ends with its summary
    targets = [folder]
    if tree:
        targets = []
        for i in range(tree):
            path = os.path.join(folder, f"s{i // 32:03d}", f"d{i % 32:02d}")
            os.makedirs(path)
            targets.append(path)
    command = [tool, "--watch", folder] + (["--recursive"] if tree else [])
    watch = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    what = f"a tree of {tree} folders" if tree else "one folder"
    try:
        deadline = time.monotonic() + 60
        while True:
            line = read_line(watch.stdout, deadline)
            if line is None:
                sys.exit("the watch's first run gave no summary")
            if "No errors found" in line:
                break
        time.sleep(1)  # its first run's memory settles
        before_cpu, before_rss = processor_seconds(watch.pid), resident_kib(watch.pid)
        time.sleep(idle_seconds)
        idle_cpu = processor_seconds(watch.pid) - before_cpu
        idle_rss = resident_kib(watch.pid) - before_rss
        print(f"{what}, idle for {idle_seconds:.0f} s: {idle_cpu:.2f} s of processor time "
              f"({100 * idle_cpu / idle_seconds:.3f} % of a core), resident memory {idle_rss:+d} KiB "
              f"(of {resident_kib(watch.pid)} KiB)", flush=True)

        delays = []
        for i in range(files):
            name = f"f{i:04d}"
            with open(os.path.join(targets[i % len(targets)], name + ".aqi"), "wb") as writer:
                writer.write(RECORD)
            closed = time.monotonic()
            line = report_line(watch.stdout, closed + 10)
            if line is None or line.strip() != f"Written: {name.upper()}.txt":
                sys.exit(f"for {name}.aqi the watch said {line!r}")
            delays.append(time.monotonic() - closed)
        median = statistics.median(delays)
        print(f"{what}, {files} files, close to report line: median {1000 * median:.1f} ms, "
              f"worst {1000 * max(delays):.1f} ms", flush=True)
        return median
    finally:
        watch.terminate()
        watch.wait()


work = tempfile.mkdtemp()
try:
    for kind in ("flat", "tree"):
        os.mkdir(os.path.join(work, kind))
    flat = measure(os.path.join(work, "flat"), 0)
    if tree_folders:
        in_tree = measure(os.path.join(work, "tree"), tree_folders)
        print(f"close to report line, tree / one folder = {in_tree / flat:.2f}")
finally:
    shutil.rmtree(work)
