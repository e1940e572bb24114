#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Keeps the architecture guide's Layout true: each header it names with a count
(`name.h` (N, `name.h`, N or `name.h` N) has N lines. Checks (the default) or, with --fix, writes the counts.

A header is looked for under the folder of the bullet that names it
("- `platform/`: ..."); a name found twice there is ambiguous.
Usage: layout-counts.py [--fix] [GUIDE]   (default docs/architecture.md)
"""

import pathlib
import re
import sys


def main():
    fix = "--fix" in sys.argv[1:]
    rest = [a for a in sys.argv[1:] if a != "--fix"]
    readme = pathlib.Path(rest[0] if rest else pathlib.Path(__file__).resolve().parent.parent / "docs" / "architecture.md")
    root = readme.parent.parent
    lines = readme.read_text(encoding="utf-8").split("\n")
    try:
        start = lines.index("## Layout")
    except ValueError:
        sys.exit("no Layout section in " + str(readme))
    folder = None
    wrong = []
    for at in range(start + 1, len(lines)):
        line = lines[at]
        if line.startswith("## "):
            break
        bullet = re.match(r"- `([a-z_0-9]+)/`", line)
        if bullet:
            folder = bullet.group(1)
        if folder is None:
            continue

        def counted(match):
            name, between, told = match.group(1), match.group(2), int(match.group(3))
            found = [p for p in (root / folder).rglob(name) if "build" not in p.parts]
            if len(found) != 1:
                wrong.append("%s: %d files named so under %s/" % (name, len(found), folder))
                return match.group(0)
            actual = len(found[0].read_text(encoding="utf-8").split("\n")) - 1
            if actual != told:
                wrong.append("%s: %d lines, the guide says %d" % (found[0].relative_to(root), actual, told))
            return "`%s`%s%d" % (name, between, actual)

        # `name.h` (N ..., (`name.h`, N ...) and `name.h` N
        lines[at] = re.sub(r"`([A-Za-z_0-9]+\.h)`( \(|, | )(\d+)", counted, line)
    if fix:
        readme.write_text("\n".join(lines), encoding="utf-8")
        wrong = [w for w in wrong if "files named so" in w]
    for message in wrong:
        print(readme.name + " Layout: " + message, file=sys.stderr)
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
