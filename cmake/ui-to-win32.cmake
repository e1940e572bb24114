# SPDX-License-Identifier: MIT
# Turns a window's .ui layout into the native window's control table, so
# that both front ends take their layout from the one file:
#   cmake -DUI=tform1.ui -DOUT=tform1_layout.h -P ui-to-win32.cmake
# The table lists each control's name, kind, designed place and size in
# pixels at 96 dpi, text, font, tab order and initial state.
cmake_minimum_required(VERSION 3.25)

file(READ "${UI}" ui)
# Semicolons would split CMake's lists: held as a mark until written out.
string(REPLACE ";" "%SEMICOLON%" ui "${ui}")
string(REGEX MATCH "<class>([A-Za-z0-9_]+)</class>" _ "${ui}")
set(form "${CMAKE_MATCH_1}")

# Text of an XML <string>, unescaped, as a C++ literal (bytes of UTF-8).
function(cxx_literal text out)
  string(REPLACE "%SEMICOLON%" ";" text "${text}")
  string(REPLACE "&lt;" "<" text "${text}")
  string(REPLACE "&gt;" ">" text "${text}")
  string(REPLACE "&quot;" "\"" text "${text}")
  string(REPLACE "&apos;" "'" text "${text}")
  string(REPLACE "&amp;" "&" text "${text}")
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# true where `text` matches `pattern`, else false.
function(flag_if text pattern out)
  set(value false)
  if(text MATCHES "${pattern}")
    set(value true)
  endif()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

function(string_property segment property out)
  set(value "\"\"")
  if(segment MATCHES "<property name=\"${property}\"[^>]*><string[^>]*>([^<]*)</string>")
    cxx_literal("${CMAKE_MATCH_1}" value)
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(bool_property segment property default out)
  set(value ${default})
  if(segment MATCHES "<property name=\"${property}\"><bool>(true|false)</bool>")
    set(value ${CMAKE_MATCH_1})
  endif()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# A font as {face, points, bold, underline}; none: the window's.
function(font_of segment out)
  set(value "{}")
  if(segment MATCHES "<property name=\"font\">[^<]*<font>(.*)</font>")
    set(font "${CMAKE_MATCH_1}")
    string(REGEX MATCH "<family>([^<]*)</family>" _ "${font}")
    set(family "${CMAKE_MATCH_1}")
    string(REGEX MATCH "<pointsize>([0-9]+)</pointsize>" _ "${font}")
    set(points "${CMAKE_MATCH_1}")
    flag_if("${font}" "<bold>true</bold>" bold)
    flag_if("${font}" "<underline>true</underline>" underline)
    set(value "{\"${family}\", ${points}, ${bold}, ${underline}}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

set(colours_red 0xFF0000)
set(colours_navy 0x000080)
set(colours_blue 0x0000FF)

# The designed tab order: the position in <tabstops>.
string(REGEX MATCHALL "<tabstop>[A-Za-z0-9_]+</tabstop>" tabstops "${ui}")
set(tab_names "")
foreach(stop IN LISTS tabstops)
  string(REGEX REPLACE "</?tabstop>" "" stop "${stop}")
  list(APPEND tab_names "${stop}")
endforeach()

# Each widget's own properties stand between its opening tag and the first
# child or closing tag.
string(REPLACE "<widget " "\n@WIDGET@" ui_split "${ui}")
string(REGEX MATCHALL "@WIDGET@[^@]*" segments "${ui_split}")
set(rows "")
set(caption "\"\"")
set(form_font "{}")
foreach(segment IN LISTS segments)
  string(FIND "${segment}" "</widget>" end)
  if(end GREATER -1)
    string(SUBSTRING "${segment}" 0 ${end} segment)
  endif()
  string(REGEX MATCH "class=\"([A-Za-z]+)\" name=\"([A-Za-z0-9_]+)\"" _ "${segment}")
  set(class "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  if(name STREQUAL form)
    string_property("${segment}" windowTitle caption)
    font_of("${segment}" form_font)
    continue()
  endif()
  if(NOT segment MATCHES "<rect><x>([0-9]+)</x><y>([0-9]+)</y><width>([0-9]+)</width><height>([0-9]+)</height></rect>")
    continue()  # a container or the menu bar: no control of its own
  endif()
  set(geometry "${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}, ${CMAKE_MATCH_4}")
  if(class STREQUAL "QPushButton")
    set(kind kButton)
  elseif(class STREQUAL "QCheckBox")
    set(kind kCheckBox)
  elseif(class STREQUAL "QListWidget")
    set(kind kListBox)
  elseif(class STREQUAL "MemoView")
    set(kind kMemo)
  elseif(class STREQUAL "QLabel")
    set(kind kLabel)
  elseif(class STREQUAL "ClickableLabel" AND segment MATCHES "<pixmap")
    set(kind kPicture)
  elseif(class STREQUAL "ClickableLabel")
    set(kind kLink)
  else()
    message(FATAL_ERROR "${UI}: no native control for ${class} ${name}")
  endif()
  string_property("${segment}" text text)
  string_property("${segment}" accessibleName accessible_name)
  font_of("${segment}" font)
  bool_property("${segment}" enabled true enabled)
  bool_property("${segment}" checked false checked)
  bool_property("${segment}" default false is_default)
  flag_if("${segment}" "verticalScrollBarPolicy\"><enum>Qt::ScrollBarAlwaysOn" vertical_scroll_bar)
  flag_if("${segment}" "PointingHandCursor" hand_cursor)
  set(colour -1)
  if(segment MATCHES "color: ([a-z]+)%SEMICOLON%")
    if(NOT DEFINED colours_${CMAKE_MATCH_1})
      message(FATAL_ERROR "${UI}: unknown colour ${CMAKE_MATCH_1} of ${name}")
    endif()
    set(colour ${colours_${CMAKE_MATCH_1}})
  endif()
  list(FIND tab_names "${name}" tab_order)
  string(APPEND rows "    {\"${name}\", ControlKind::${kind}, {${geometry}}, ${text}, ${font}, ${tab_order}, ${enabled}, ${checked},\n"
                     "     ${vertical_scroll_bar}, ${hand_cursor}, ${colour}, ${is_default}, ${accessible_name}},\n")
endforeach()

# Menu items, in the order of the menu bar.
set(menu "")
string(REGEX MATCHALL "<addaction name=\"[A-Za-z0-9_]+\"/>" actions "${ui}")
foreach(action IN LISTS actions)
  string(REGEX REPLACE "<addaction name=\"([A-Za-z0-9_]+)\"/>" "\\1" action "${action}")
  string(REGEX MATCH "<action name=\"${action}\">[^<]*<property name=\"text\"><string>([^<]*)</string>" _ "${ui}")
  cxx_literal("${CMAKE_MATCH_1}" item_text)
  string(APPEND menu "    {\"${action}\", ${item_text}},\n")
endforeach()
if(menu STREQUAL "")
  set(menu_array "inline constexpr MenuItem k${form}Menu[1] = {};\ninline constexpr size_t k${form}MenuSize = 0;")
else()
  set(menu_array "inline constexpr MenuItem k${form}Menu[] = {\n${menu}};\ninline constexpr size_t k${form}MenuSize = std::size(k${form}Menu);")
endif()

file(WRITE "${OUT}.new" "// Generated from ${form}'s layout file by cmake/ui-to-win32.cmake; do not edit.
#pragma once

#include <iterator>

#include \"form_layout.h\"

namespace morvane::layout {

inline constexpr const char k${form}Caption[] = ${caption};
inline constexpr FontDesign k${form}Font = ${form_font};
inline constexpr ControlDesign k${form}Controls[] = {
${rows}};
${menu_array}

}  // namespace morvane::layout
")
# Rewritten only when it changes, so that nothing rebuilds for nothing.
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
