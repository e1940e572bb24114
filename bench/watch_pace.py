#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Whether morvane-convert --watch keeps pace with a steady stream of files.

Fills a folder (or, with TREE_FOLDERS, a tree of that many folders) with
PREFILL inputs and their outputs, starts the watch over it, and once its
first run is over (and the disk flushed) writes RATE files a minute for MINUTES minutes (each
closed at its time, into the folders in turn). For each file it takes the
time from its writer's close to the watch's report line, and prints the
median and the 99th percentile for each minute, the watch's processor time
a file against a plain batch run's over as many files, and whether every
file was converted.

Usage: bench/watch_pace.py [BUILD_DIR] [RATE] [MINUTES] [PREFILL] [TREE_FOLDERS]
       (default 100000, 3, 300000, none)
"""
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from watch_support import RECORD, processor_seconds, tool_of_build

rate = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
minutes = float(sys.argv[3]) if len(sys.argv) > 3 else 3.0
prefill = int(sys.argv[4]) if len(sys.argv) > 4 else 300000
tree_folders = int(sys.argv[5]) if len(sys.argv) > 5 else 0
tool = tool_of_build()


def folders_of(root):
    if not tree_folders:
        return [root]
    return [os.path.join(root, "g%03d" % (i // 100), "f%05d" % i) for i in range(tree_folders)]


def fill(folders, count):
    for folder in folders:
        os.makedirs(folder, exist_ok=True)
    for i in range(count):
        with open(os.path.join(folders[i % len(folders)], "p%07d.aqi" % i), "wb") as f:
            f.write(RECORD)


def batch_seconds_a_file(work, count):
    """A plain batch run's processor time a file, over `count` new files."""
    folder = os.path.join(work, "batch")
    fill([folder], count)
    start = os.times()
    subprocess.run([tool, "-q", folder], check=True, stdout=subprocess.DEVNULL)
    end = os.times()
    shutil.rmtree(folder)
    return (end.children_user + end.children_system - start.children_user - start.children_system) / count


def main():
    work = tempfile.mkdtemp(prefix="watch-pace-")
    try:
        root = os.path.join(work, "hot")
        folders = folders_of(root)
        fill(folders, prefill)
        subprocess.run([tool, "-q"] + (["-r"] if tree_folders else []) + [root], check=True,
                       stdout=subprocess.DEVNULL)
        total = int(rate * minutes)
        per_batch = batch_seconds_a_file(work, min(total, 20000))
        # The folder as one that has held its files for a while: on disk,
        # not still written back while the stream is timed.
        os.sync()
        watch = subprocess.Popen([tool, "--watch"] + (["-r"] if tree_folders else []) + [root],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        stream = watch.stdout
        # The first run: its summary ends it.
        pending = b""
        while True:
            select.select([stream], [], [], 600)
            piece = os.read(stream.fileno(), 65536)
            if not piece:
                sys.exit("the watch ended before its first run did")
            pending += piece
            if b"No errors found" in pending or b"Errors in" in pending:
                break
        cpu_before = processor_seconds(watch.pid)
        closed = {}
        seen = {}

        def write_all():
            start = time.monotonic()
            for i in range(total):
                due = start + i * 60.0 / rate
                wait = due - time.monotonic()
                if wait > 0:
                    time.sleep(wait)  # the stream's pace: this is what is acted out
                name = "w%07d" % i
                with open(os.path.join(folders[i % len(folders)], name + ".aqi"), "wb") as f:
                    f.write(RECORD)
                closed[name.upper()] = time.monotonic()

        writer = threading.Thread(target=write_all)
        writer.start()
        deadline = time.monotonic() + minutes * 60 + 120
        buffer = b""
        while len(seen) < total and time.monotonic() < deadline:
            if not select.select([stream], [], [], 1.0)[0]:
                continue
            piece = os.read(stream.fileno(), 65536)
            if not piece:
                break
            now = time.monotonic()
            buffer += piece
            *lines, buffer = buffer.split(b"\n")
            for line in lines:
                if line.startswith(b"Written: ") and line.endswith(b".txt"):
                    stem = line[len(b"Written: "):-4].decode()
                    stem = stem.rsplit("/", 1)[-1]
                    if stem.startswith("W") and stem not in seen:
                        seen[stem] = now
        writer.join()
        cpu = processor_seconds(watch.pid) - cpu_before
        watch.terminate()
        watch.wait(timeout=60)
        delays = []
        for i in range(total):
            name = "W%07d" % i
            if name in seen and name in closed:
                delays.append((i, (seen[name] - closed[name]) * 1000))
        what = f"{tree_folders} folders" if tree_folders else "one folder"
        print(f"{total} files at {rate} a minute into {what} holding {prefill} inputs and their outputs:")
        per_minute = max(1, rate)
        for minute in range(int(minutes + 0.999)):
            part = [d for i, d in delays if minute * per_minute <= i < (minute + 1) * per_minute]
            if not part:
                continue
            part.sort()
            p99 = part[min(len(part) - 1, int(len(part) * 0.99))]
            print(f"  minute {minute + 1}: close to report line median {statistics.median(part):.1f} ms, "
                  f"99th percentile {p99:.1f} ms ({len(part)} files)")
        missing = total - len(delays)
        print(f"  converted: {len(delays)} of {total}" + (f" ({missing} never told)" if missing else ""))
        print(f"  processor time a file: watch {cpu / max(1, len(delays)) * 1e6:.0f} us, "
              f"batch run {per_batch * 1e6:.0f} us: {cpu / max(1, len(delays)) / per_batch:.2f}x")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
