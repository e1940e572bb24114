# SPDX-License-Identifier: MIT
"""What the hot folder's benchmarks share: the tool of the build named on
the command line, the input they write, and a process's processor time."""
import os
import sys

RECORD = b"header\r" + b"261215,1200,23.5,45.1,1013.2\r" * 20
TICKS = os.sysconf("SC_CLK_TCK")


def tool_of_build():
    """morvane-convert of the build named first on the command line (default
    ../build beside bench/); ends the benchmark where it is not built."""
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build"))
    tool = os.path.join(build, "morvane-convert")
    if not os.access(tool, os.X_OK):
        sys.exit(f"build {tool} first")
    return tool


def processor_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime
