#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns a window's .ui layout into the native window's control table.

    python3 ui_to_win32.py tform1.ui tform1_layout.h

Both front ends take their layout from the one file. The table lists each
control's name, kind, designed place and size in pixels at 96 dpi, text,
font, tab order and initial state, and an enum names each control by its
place in the table, so that the program refers to its controls by
identities the compiler checks. The form's designed client size comes with
it.

The file is read with a real XML parser, so any whitespace and any order of
attributes, as Qt Designer saves them, give the same table. Whatever the
native window would not show as designed (an element, attribute, property
or value this script does not know) stops the build with a message naming
it: a layout never loses a control silently.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

# Which elements may stand in which, and the attributes each may have.
CHILDREN = {
    "ui": {"class", "widget", "customwidgets", "tabstops", "resources", "connections"},
    "widget": {"property", "widget", "addaction", "action"},
    "action": {"property"},
    "property": {"string", "bool", "enum", "set", "cursorShape", "pixmap", "rect", "size", "font", "number"},
    "rect": {"x", "y", "width", "height"},
    "size": {"width", "height"},
    "font": {"family", "pointsize", "bold", "underline"},
    "customwidgets": {"customwidget"},
    "customwidget": {"class", "extends", "header"},
    "tabstops": {"tabstop"},
    "resources": {"include"},
}
ATTRIBUTES = {
    "ui": {"version"},
    "widget": {"class", "name"},
    "property": {"name", "stdset"},
    "action": {"name"},
    "addaction": {"name"},
    "string": {"notr", "comment", "extracomment"},
    "pixmap": {"resource"},
    "include": {"location"},
}
WHOLE_NUMBERS = {"x", "y", "width", "height", "pointsize", "number"}
COLOURS = {"red": "0xFF0000", "navy": "0x000080", "blue": "0x0000FF"}
# The design's own properties, which Qt keeps on the widgets as dynamic
# properties (stdset="0"): a window's outer sizes, frame included, and the
# controls only the wide layout shows.
DYNAMIC_PROPERTIES = {"outerSize", "narrowOuterWidth", "wideLayoutOnly"}
CONTROL_PROPERTIES = {
    "wideLayoutOnly",
    "geometry", "text", "accessibleName", "font", "enabled", "checked", "default", "verticalScrollBarPolicy",
    "horizontalScrollBarPolicy", "cursor", "styleSheet", "pixmap", "alignment", "sortingEnabled",
    "uniformItemSizes",
}


class Refused(Exception):
    """What the native window would not show as designed."""


class Value:
    """A property's value: the element that holds it, its text, and the
    texts of its parts (a rect's x, a font's family) and attributes."""

    def __init__(self, kind, text="", parts=None, attributes=None):
        self.kind = kind
        self.text = text
        self.parts = parts or {}
        self.attributes = attributes or {}


class Owner:
    """A widget or an action, with its properties in file order."""

    def __init__(self, name, cls=""):
        self.name = name
        self.cls = cls
        self.properties = {}

    def value(self, name, kind):
        """The property's value of the expected kind, or None when absent."""
        value = self.properties.get(name)
        if value is None:
            return None
        if value.kind != kind:
            raise Refused(f"the {name} of {self.name} is a <{value.kind}>, where a <{kind}> is understood")
        return value

    def check_properties(self, *known):
        for name in self.properties:
            if name not in known:
                raise Refused(f"the property {name} of {self.name} ({self.cls}) is not understood")

    def string(self, name):
        value = self.value(name, "string")
        return "" if value is None else value.text

    def flag(self, name, default):
        value = self.value(name, "bool")
        if value is None:
            return default
        if value.text not in ("true", "false"):
            raise Refused(f"the {name} of {self.name} is \"{value.text}\", neither true nor false")
        return value.text


def check_element(element, parent_tag):
    """Refuses an element, attribute or text its place does not allow."""
    if element.tag is ElementTree.ProcessingInstruction:
        raise Refused("a processing instruction is not understood")
    if element.tag not in CHILDREN.get(parent_tag, ()):
        raise Refused(f"<{element.tag}> in <{parent_tag}> is not understood")
    for attribute in element.attrib:
        if attribute not in ATTRIBUTES.get(element.tag, ()):
            raise Refused(f"the attribute {attribute} of <{element.tag}> is not understood")
    holds_text = element.tag not in CHILDREN
    if not holds_text and element.text is not None and element.text.strip():
        raise Refused(f"text \"{element.text}\" in <{element.tag}> is not understood")
    for child in element:
        if child.tail is not None and child.tail.strip():
            raise Refused(f"text \"{child.tail}\" in <{element.tag}> is not understood")


def text_of(element):
    """An element's text: stripped except for a <string>'s, and a whole
    number where one is expected."""
    for child in element:
        raise Refused(f"<{child.tag}> in <{element.tag}> is not understood")
    text = element.text or ""
    if element.tag == "string":
        return text
    text = text.strip()
    if element.tag in WHOLE_NUMBERS and not re.fullmatch(r"-?[0-9]+", text):
        raise Refused(f"<{element.tag}>{text}</{element.tag}> is no whole number")
    return text


def read_property(element, parent_tag, owner):
    check_element(element, parent_tag)
    name = element.get("name")
    if name is None:
        raise Refused("a <property> without its name")
    dynamic = element.get("stdset") == "0"
    if "stdset" in element.attrib and not (dynamic and name in DYNAMIC_PROPERTIES):
        raise Refused("the attribute stdset of <property> is not understood here")
    if name in DYNAMIC_PROPERTIES and not dynamic:
        raise Refused(f"the property {name} of {owner.name} is the design's own: it needs stdset=\"0\"")
    if name in owner.properties:
        raise Refused(f"{owner.name} has its {name} twice")
    values = list(element)
    if len(values) != 1:
        raise Refused(f"the {name} of {owner.name} holds {len(values)} values, where one is understood")
    held = values[0]
    check_element(held, "property")
    parts = {}
    for part in held:
        check_element(part, held.tag)
        parts[part.tag] = text_of(part)
    owner.properties[name] = Value(held.tag, "" if held.tag in CHILDREN else text_of(held), parts, dict(held.attrib))


class Layout:
    def __init__(self):
        self.form = ""
        self.form_widget = None
        self.widgets = []  # every widget but the form's own, in file order
        self.actions = {}
        self.menu = []  # the menu bar's actions, in its order
        self.tab_stops = []

    def read_widget(self, element, parent_tag):
        check_element(element, parent_tag)
        cls, name = element.get("class"), element.get("name")
        if cls is None or name is None:
            raise Refused("a <widget> without its class and name")
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
            raise Refused(f"the widget name \"{name}\" is no C++ name")
        if self.form_widget is not None and (
                name == self.form_widget.name or any(widget.name == name for widget in self.widgets)):
            raise Refused(f"two widgets are named {name}")
        widget = Owner(name, cls)
        if self.form_widget is None:
            self.form_widget = widget
        else:
            self.widgets.append(widget)
        for child in element:
            check_element(child, "widget")
            if child.tag == "property":
                read_property(child, "widget", widget)
            elif child.tag == "widget":
                self.read_widget(child, "widget")
            elif child.tag == "action":
                action_name = child.get("name")
                if action_name is None:
                    raise Refused("an <action> without its name")
                action = Owner(f"action.{action_name}")
                self.actions[action_name] = action
                for action_property in child:
                    read_property(action_property, "action", action)
            elif child.tag == "addaction":
                if cls != "QMenuBar":
                    raise Refused(f"<addaction> in {name}, which is no menu bar, is not understood")
                self.menu.append(child.get("name"))

    def read(self, root):
        if root.tag != "ui":
            raise Refused(f"<{root.tag}> in <root> is not understood")
        for attribute in root.attrib:
            if attribute not in ATTRIBUTES["ui"]:
                raise Refused(f"the attribute {attribute} of <ui> is not understood")
        for child in root:
            check_element(child, "ui")
            if child.tag == "class":
                self.form = text_of(child)
            elif child.tag == "widget":
                self.read_widget(child, "ui")
            else:
                for inner in child:
                    check_element(inner, child.tag)
                    for part in inner:
                        check_element(part, inner.tag)
                    if inner.tag == "tabstop":
                        self.tab_stops.append(text_of(inner))
        top = self.form_widget.name if self.form_widget is not None else ""
        if not self.form or self.form != top:
            raise Refused(f"the <class> \"{self.form}\" names no top widget (the top widget is \"{top}\")")


def literal(text):
    """A string as a C++ literal (bytes of UTF-8)."""
    text = text.replace("\\", "\\\\").replace("\"", "\\\"").replace("\r", "\\r").replace("\n", "\\n")
    return f"\"{text}\""


def font_of(owner):
    """A font as {face, points, bold, underline}; none: the window's."""
    value = owner.value("font", "font")
    if value is None:
        return "{}"
    if "family" not in value.parts or "pointsize" not in value.parts:
        raise Refused(f"the font of {owner.name} needs its family and point size")
    flags = []
    for flag in ("bold", "underline"):
        setting = value.parts.get(flag, "false")
        if setting not in ("true", "false"):
            raise Refused(f"the font of {owner.name} has {flag} \"{setting}\"")
        flags.append(setting)
    return f"{{{literal(value.parts['family'])}, {value.parts['pointsize']}, {flags[0]}, {flags[1]}}}"


def geometry_of(owner):
    value = owner.value("geometry", "rect")
    if value is None:
        raise Refused(f"{owner.cls} {owner.name} has no geometry")
    for part in ("x", "y", "width", "height"):
        if part not in value.parts:
            raise Refused(f"the geometry of {owner.name} has no {part}")
    return [value.parts[part] for part in ("x", "y", "width", "height")]


def kind_of(widget):
    picture = widget.value("pixmap", "pixmap")
    kinds = {"QPushButton": "kButton", "QCheckBox": "kCheckBox", "QListWidget": "kListBox",
             "morvane::MemoView": "kMemo"}
    if widget.cls in kinds:
        return kinds[widget.cls]
    if widget.cls == "QLabel" and picture is None:
        return "kLabel"
    if widget.cls == "morvane::ClickableLabel":
        return "kPicture" if picture is not None else "kLink"
    raise Refused(f"no native control for {widget.cls} {widget.name}")


def control_row(widget, tab_stops):
    kind = kind_of(widget)
    widget.check_properties(*CONTROL_PROPERTIES)
    geometry = ", ".join(geometry_of(widget))
    picture = widget.value("pixmap", "pixmap")
    if picture is not None and (picture.attributes.get("resource") != "morvane.qrc" or
                                picture.text != ":/images/logo.png"):
        raise Refused(f"the picture \"{picture.text}\" of {widget.name} is not the logo, "
                      "the one picture the native window holds")
    enabled = widget.flag("enabled", "true")
    checked = widget.flag("checked", "false")
    is_default = widget.flag("default", "false")
    widget.flag("uniformItemSizes", "true")  # the native list's items are always of one height
    if widget.flag("sortingEnabled", "false") == "true":
        raise Refused(f"{widget.name} sorts its items; the native list shows them in the order given")
    vertical = widget.value("verticalScrollBarPolicy", "enum")
    if vertical is not None and vertical.text not in ("Qt::ScrollBarAlwaysOn", "Qt::ScrollBarAlwaysOff"):
        raise Refused(f"the vertical scroll bar policy {vertical.text} of {widget.name} is not understood")
    vertical_scroll_bar = "true" if vertical is not None and vertical.text == "Qt::ScrollBarAlwaysOn" else "false"
    horizontal = widget.value("horizontalScrollBarPolicy", "enum")
    if horizontal is not None and horizontal.text != "Qt::ScrollBarAlwaysOff":
        raise Refused(f"the horizontal scroll bar policy {horizontal.text} of {widget.name} is not understood: "
                      "memos scroll sideways without a bar")
    alignment = widget.value("alignment", "set")
    if alignment is not None:
        for flag in alignment.text.split("|"):
            if not re.fullmatch(r"Qt::Align(Left|Leading|Top)", flag):
                raise Refused(f"the alignment {alignment.text} of {widget.name} is not understood: "
                              "labels are drawn at their top left")
    cursor = widget.value("cursor", "cursorShape")
    if cursor is not None and cursor.text != "PointingHandCursor":
        raise Refused(f"the cursor {cursor.text} of {widget.name} is not understood")
    hand_cursor = "true" if cursor is not None else "false"
    colour = "-1"
    style = widget.value("styleSheet", "string")
    if style is not None:
        match = re.fullmatch(r"\s*color:\s*([a-z]+)\s*;?\s*", style.text)
        if match is None:
            raise Refused(f"the style sheet \"{style.text}\" of {widget.name} is not understood: "
                          "only \"color: NAME;\" is")
        if match.group(1) not in COLOURS:
            raise Refused(f"unknown colour {match.group(1)} of {widget.name}")
        colour = COLOURS[match.group(1)]
    tab_order = tab_stops.index(widget.name) if widget.name in tab_stops else -1
    return (f"    {{\"{widget.name}\", ControlKind::{kind}, {{{geometry}}}, {literal(widget.string('text'))}, "
            f"{font_of(widget)}, {tab_order}, {enabled}, {checked},\n"
            f"     {vertical_scroll_bar}, {hand_cursor}, {colour}, {is_default}, "
            f"{literal(widget.string('accessibleName'))}, {widget.flag('wideLayoutOnly', 'false')}}},\n")


def table_of(layout):
    form = layout.form
    form_widget = layout.form_widget
    form_widget.check_properties("geometry", "windowTitle", "font", "outerSize", "narrowOuterWidth")
    outer = form_widget.value("outerSize", "size")
    if outer is None or "width" not in outer.parts or "height" not in outer.parts:
        raise Refused(f"the form {form} has no outerSize (width and height)")
    sizes = (f"inline constexpr int k{form}OuterWidth = {outer.parts['width']};\n"
             f"inline constexpr int k{form}OuterHeight = {outer.parts['height']};\n")
    narrow = form_widget.value("narrowOuterWidth", "number")
    if narrow is not None:
        sizes += f"inline constexpr int k{form}NarrowOuterWidth = {narrow.text};\n"
    rows, enumerators, controls = [], [], []
    for widget in layout.widgets:
        if widget.cls == "QWidget" and "geometry" not in widget.properties:
            widget.check_properties()  # the central widget: a container, no control of its own
            continue
        if widget.cls == "QMenuBar":
            widget.check_properties("geometry")  # the system's menu bar, whose place the system chooses
            continue
        rows.append(control_row(widget, layout.tab_stops))
        enumerators.append(f"  {widget.name},\n")
        controls.append(widget.name)
    for stop in layout.tab_stops:
        if stop not in controls:
            raise Refused(f"the tab stop {stop} names no control")
    for action in layout.actions.values():
        action.check_properties("text")
    menu = []
    for name in layout.menu:
        if name not in layout.actions:
            raise Refused(f"the menu's {name} names no action")
        menu.append(f"    {{\"{name}\", {literal(layout.actions[name].string('text'))}}},\n")
    if menu:
        menu_array = (f"inline constexpr MenuItem k{form}Menu[] = {{\n{''.join(menu)}}};\n"
                      f"inline constexpr size_t k{form}MenuSize = std::size(k{form}Menu);")
    else:
        menu_array = f"inline constexpr MenuItem k{form}Menu[1] = {{}};\ninline constexpr size_t k{form}MenuSize = 0;"
    return f"""// Generated from {form}'s layout file by cmake/ui_to_win32.py; do not edit.
#pragma once

#include <cstddef>
#include <iterator>

#include "form_layout.h"

namespace morvane::layout {{

inline constexpr const char k{form}Caption[] = {literal(layout.form_widget.string('windowTitle'))};
inline constexpr FontDesign k{form}Font = {font_of(layout.form_widget)};
// The outer sizes as designed at 96 dpi, frame included.
{sizes}// Each control of the window, by its place in k{form}Controls.
enum class {form}Control : size_t {{
{''.join(enumerators)}}};
inline constexpr ControlDesign k{form}Controls[] = {{
{''.join(rows)}}};
{menu_array}

}}  // namespace morvane::layout
"""


class LayoutTreeBuilder(ElementTree.TreeBuilder):
    """Keeps processing instructions, to refuse them, and refuses a document
    type: entities declared in the file would change what it says unseen."""

    def __init__(self):
        super().__init__(insert_pis=True)

    def doctype(self, *_):
        raise Refused("a document type declaration is not understood")


def main(ui_path, out_path):
    try:
        parser = ElementTree.XMLParser(target=LayoutTreeBuilder())
        with open(ui_path, "rb") as ui:
            parser.feed(ui.read())
        layout = Layout()
        layout.read(parser.close())
        table = table_of(layout)
    except ElementTree.ParseError as error:
        sys.exit(f"{ui_path}: the file is no well-formed XML: {error}")
    except Refused as refusal:
        sys.exit(f"{ui_path}: {refusal}")
    # Rewritten only when it changes, so that nothing rebuilds for nothing.
    try:
        with open(out_path, encoding="utf-8", newline="") as old:
            if old.read() == table:
                return
    except FileNotFoundError:
        pass
    with open(out_path, "w", encoding="utf-8", newline="\n") as out:
        out.write(table)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: ui_to_win32.py LAYOUT.ui TABLE.h")
    main(sys.argv[1], sys.argv[2])
