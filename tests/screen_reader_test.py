# SPDX-License-Identifier: MIT
"""Asks the real window over AT-SPI what a screen reader asks, one case a
finding: the events a reader hears, the names it reads, the actions it
calls. Run by screen_reader_test.sh, which sets up the buses and the
display; MORVANE_PROGRAM and MORVANE_FOLDER name the window and its folder.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

failures = []


def check(what, condition, detail=""):
    print(("PASS: " if condition else "FAIL: ") + what + (f" ({detail})" if detail and not condition else ""))
    if not condition:
        failures.append(what)


def pump(seconds):
    """Lets events arrive for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def wait_for(condition, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pump(0.1)
        value = condition()
        if value:
            return value
    return None


def descendants(node):
    found = []
    stack = [node]
    while stack:
        current = stack.pop()
        found.append(current)
        try:
            stack.extend(current[i] for i in range(current.childCount))
        except Exception:
            pass
    return found


def find(root, role, name=None):
    for node in descendants(root):
        try:
            if node.getRole() == role and (name is None or node.name == name):
                return node
        except Exception:
            pass
    return None


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name.lower() == "morvane":
            return app
    return None


def key(*keys):
    """Presses keys and waits for the window to tell of them."""
    before = len(events)
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)
    wait_for(lambda: len(events) > before, 5)


events = []


def heard(event):
    try:
        source = event.source.name
    except Exception:
        source = ""
    events.append((event.type, source, event.detail1))


def heard_text(event):
    try:
        source = event.source.name
    except Exception:
        source = ""
    events.append((event.type, source, event.detail1, event.detail2, str(event.any_data)[:40]))


pyatspi.Registry.registerEventListener(heard_text, "object:text-changed")
for kind in ("object:text-caret-moved", "object:text-selection-changed", "object:state-changed:focused"):
    pyatspi.Registry.registerEventListener(heard, kind)

window = subprocess.Popen([os.environ["MORVANE_PROGRAM"], os.environ["MORVANE_FOLDER"]],
                          env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb"))
try:
    app = wait_for(application)
    check("the window is on the AT-SPI bus", app is not None)
    if app is None:
        sys.exit(1)
    frame = wait_for(lambda: find(app, pyatspi.ROLE_FRAME))
    # No window manager: the window is given the keyboard by xdotool.
    subprocess.run(["xdotool", "search", "--sync", "--name", "Brintox Morvane", "windowfocus", "--sync"],
                   check=False, capture_output=True)

    # A run: "Show results" for the wide layout, "Show files", "Convert --->".
    show_results = find(app, pyatspi.ROLE_CHECK_BOX, "Show results")
    actions = show_results.queryAction()
    actions.doAction(0)
    check("a reader's toggle of \"Show results\" shows the wide layout",
          wait_for(lambda: find(app, pyatspi.ROLE_TEXT, "Converted lines").getState().contains(pyatspi.STATE_SHOWING), 5)
          is not None)
    file_list = find(app, pyatspi.ROLE_LIST, "File list")
    check("the empty list says it has no items", file_list is not None and file_list.description == "No items",
          repr(file_list and file_list.description))
    events.clear()
    find(app, pyatspi.ROLE_PUSH_BUTTON, "Show files").queryAction().doAction(0)
    wait_for(lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "Convert --->").getState().contains(pyatspi.STATE_ENABLED))
    check("a list with items no longer says it has none", file_list.description == "", repr(file_list.description))
    # Coming to the list, a reader hears its current item: the first name.
    events.clear()
    for _ in range(14):
        if file_list.getState().contains(pyatspi.STATE_FOCUSED):
            break
        key("Tab")
    focused_item = wait_for(lambda: next((e for e in events if e[0] == "object:state-changed:focused" and e[2] == 1
                                          and e[1] == "A.AQI"), None), 5)
    check("the list's current item is told when the list takes the focus", focused_item is not None, repr(events))
    check("the current item is not selected",
          not any(file_list[i].getState().contains(pyatspi.STATE_SELECTED) for i in range(file_list.childCount)))
    wait_for(lambda: any(e[0] == "object:text-changed:insert" and e[1] == "Number of files" for e in events), 5)
    count_told = [e for e in events if e[0] == "object:text-changed:insert" and e[1] == "Number of files"]
    check("the file count's arrival is heard as inserted text",
          any(e[4] == '2 ".aqi" files' for e in count_told), repr(count_told))
    events.clear()
    find(app, pyatspi.ROLE_PUSH_BUTTON, "Convert --->").queryAction().doAction(0)

    # The labels are named by what they show (their purpose described).
    summary = wait_for(lambda: find(app, pyatspi.ROLE_LABEL, "No errors found"), seconds=30)
    check("the error summary's name is its text after a run", summary is not None)
    check("the progress label's name is its text", find(app, pyatspi.ROLE_LABEL, "2/2  done") is not None)
    # Once the last file's lines have been told, the changes have settled.
    wait_for(lambda: any(e[0] == "object:text-changed:insert" and e[1] == "Converted lines" and e[4].startswith("BIG,I,20")
                         for e in events), 10)
    converted_told = [e for e in events if e[0].startswith("object:text-changed") and e[1] == "Converted lines"]
    check("the converted lines' changes are told once they settle, not line by line",
          1 <= len(converted_told) <= 6, f"{len(converted_told)} events for 2,001 lines")
    check("the last file's lines are told as inserted",
          any(e[0] == "object:text-changed:insert" and e[4].startswith("BIG,I,20") for e in converted_told),
          repr(converted_told))

    # Caret moves and selection changes in a memo are heard.
    memo = find(app, pyatspi.ROLE_TEXT, "Converted lines")
    check("the converted lines' memo is there", memo is not None)
    # Tab to it, as a user of the keyboard does.
    events.clear()
    for _ in range(14):
        if memo.getState().contains(pyatspi.STATE_FOCUSED):
            break
        key("Tab")
    check("Tab reaches the memo", memo.getState().contains(pyatspi.STATE_FOCUSED))
    events.clear()
    for keys in (["Down"], ["End"], ["ctrl+End"], ["Prior"], ["Home"]):
        key(*keys)
    wait_for(lambda: len([e for e in events if e[0] == "object:text-caret-moved" and e[1] == "Converted lines"]) >= 5, 5)
    moves = [e for e in events if e[0] == "object:text-caret-moved" and e[1] == "Converted lines"]
    check("each caret move by key raises text-caret-moved", len(moves) >= 5, f"{len(moves)} heard")
    events.clear()
    key("shift+End")
    wait_for(lambda: any(e[0] == "object:text-selection-changed" and e[1] == "Converted lines" for e in events), 5)
    selections = [e for e in events if e[0] == "object:text-selection-changed" and e[1] == "Converted lines"]
    check("a selection by key raises text-selection-changed", len(selections) >= 1, f"{len(selections)} heard")

    # Offsets are places in the whole text, the same after Ctrl+End.
    text = memo.queryText()
    count_at_end = text.characterCount
    first_line = text.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)
    key("ctrl+Home")
    check("the character count is the whole text's, stable under caret moves",
          text.characterCount == count_at_end and count_at_end > 2000 * 20, f"{text.characterCount} vs {count_at_end}")
    check("offset 0 reads the first line wherever the caret is",
          first_line[0].startswith("BIG,I,20") and first_line[1] == 0, repr(first_line))
    last_line = text.getTextAtOffset(count_at_end - 1, pyatspi.TEXT_BOUNDARY_LINE_START)
    check("the last line is read by its offset", last_line[0].startswith("BIG,I,20") and last_line[2] == count_at_end,
          repr(last_line))
    # Where a character in view is, and a caret a reader sets.
    extents = text.getCharacterExtents(1, pyatspi.DESKTOP_COORDS)
    check("a character in view has extents", extents[2] > 0 and extents[3] > 0, repr(extents))
    events.clear()
    text.setCaretOffset(first_line[2] + 3)
    wait_for(lambda: any(e[0] == "object:text-caret-moved" for e in events), 5)
    check("a caret set by a reader moves the caret", text.caretOffset == first_line[2] + 3, str(text.caretOffset))
    check("and is heard as a caret move", any(e[0] == "object:text-caret-moved" for e in events))

    # Attribute runs cover the text, so that a reader builds whole lines.
    _, start, end = text.getAttributeRun(3)
    check("an attribute run covers the offset asked for", start <= 3 < end, f"run {start}-{end}")

    # A reader's press of "About" returns while the box is open: a box
    # opened inside the call would hold its answer until the box closed,
    # and the call would fail on its time-out.
    about = find(app, pyatspi.ROLE_MENU_ITEM, "About")
    try:
        about.queryAction().doAction(0)
        answered = True
    except Exception as error:  # the bus's time-out, with its message
        answered = False
        print(f"the About action failed: {error}")
    check("the About menu item's action answers while the box opens", answered)
    box = wait_for(lambda: find(app, pyatspi.ROLE_DIALOG, "About Morvane"))
    check("the About box opens after the call", box is not None)
    address = find(app, pyatspi.ROLE_LINK, "www.brintox.example") if box is not None else None
    check("an address link is named by the address it shows", address is not None)
    check("and is focusable", address is not None and address.getState().contains(pyatspi.STATE_FOCUSABLE))

    # Closing it with Escape gives the focus back, announced, to the memo.
    events.clear()
    subprocess.run(["xdotool", "search", "--sync", "--name", "About Morvane", "windowfocus", "--sync"],
                   check=False, capture_output=True)
    # It opens on OK, first in its Tab order, so that Return closes it.
    def focused_ok():
        button = find(box, pyatspi.ROLE_PUSH_BUTTON, "OK") if box is not None else None
        return button if button is not None and button.getState().contains(pyatspi.STATE_FOCUSED) else None
    check("the About box opens with the focus on OK", wait_for(focused_ok, 5) is not None)
    key("Escape")
    wait_for(lambda: any(e[0].startswith("object:state-changed:focused") and e[2] == 1 and e[1] == "Converted lines"
                         for e in events), 5)
    focused = [e for e in events if e[0].startswith("object:state-changed:focused") and e[2] == 1]
    check("the focus comes back to the memo, announced", any(e[1] == "Converted lines" for e in focused),
          f"heard {focused}")
finally:
    window.terminate()
    window.wait(10)

sys.exit(1 if failures else 0)
