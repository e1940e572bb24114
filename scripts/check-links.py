#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Follows every relative link of the README and the guides in docs/: each
must lead to a file or folder of the tree (and, with #anchor, to a heading
of that page). Usage: check-links.py [ROOT]"""

import pathlib
import re
import sys


def anchors_of(page):
    """GitHub's anchors for the headings of a Markdown page."""
    found = set()
    for line in page.read_text(encoding="utf-8").split("\n"):
        heading = re.match(r"^#+ (.*)", line)
        if heading:
            text = re.sub(r"[^\w\- ]", "", heading.group(1).lower())
            found.add(text.replace(" ", "-"))
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    broken = []
    for page in pages:
        text = page.read_text(encoding="utf-8")
        # Links and images, outside code spans.
        for target in re.findall(r"\]\(([^)\s]+)\)", re.sub(r"`[^`]*`", "", text)):
            if re.match(r"^(https?|mailto):", target):
                continue
            path, _, anchor = target.partition("#")
            destination = (page.parent / path).resolve() if path else page
            if not destination.exists():
                broken.append("%s: %s leads nowhere" % (page.relative_to(root), target))
            elif anchor and destination.suffix == ".md" and anchor not in anchors_of(destination):
                broken.append("%s: %s names no heading there" % (page.relative_to(root), target))
    for message in broken:
        print(message, file=sys.stderr)
    sys.exit(1 if broken else 0)


if __name__ == "__main__":
    main()
