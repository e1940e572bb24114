# SPDX-License-Identifier: MIT
# The native window's control tables come from the .ui layouts however they
# are saved, and a layout the generator does not understand stops the build
# with a message that names what it is:
#   cmake -DSOURCE=<checkout> -DPYTHON=<python3> -DWORK=<scratch folder> -P layout_generator_test.cmake
cmake_minimum_required(VERSION 3.25)
set(generator ${SOURCE}/cmake/ui_to_win32.py)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures 0)

function(generate ui out result_var error_var)
  execute_process(COMMAND ${PYTHON} ${generator} ${ui} ${out}
                  RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  string(REGEX REPLACE "[ \t\r\n]+" " " error "${error}")
  set(${result_var} ${result} PARENT_SCOPE)
  set(${error_var} "${error}" PARENT_SCOPE)
endfunction()

# The files as Qt Designer saves them (one element a line, attributes in
# another order) give the very table of the files as they are kept.
foreach(form tform1 tform2)
  generate(${SOURCE}/resources/${form}.ui ${WORK}/${form}.h result error)
  generate(${SOURCE}/tests/data/${form}-designer.ui ${WORK}/${form}-designer.h designer_result designer_error)
  if(NOT result EQUAL 0 OR NOT designer_result EQUAL 0)
    message(SEND_ERROR "${form}: the generator failed: ${error} ${designer_error}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  file(READ ${WORK}/${form}.h table)
  file(READ ${WORK}/${form}-designer.h designer_table)
  if(NOT table STREQUAL designer_table)
    message(SEND_ERROR "${form}: Designer's formatting gives another table")
    math(EXPR failures "${failures} + 1")
  endif()
  if(NOT table MATCHES "ControlKind::kButton" OR NOT table MATCHES "enum class T[A-Za-z0-9]*Control")
    message(SEND_ERROR "${form}: the table has no controls")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# Entities and character references are read as the text they stand for.
file(READ ${SOURCE}/tests/data/tform2-designer.ui designed)
string(ASCII 59 semicolon)
string(REPLACE "Homepage:" "Home&amp${semicolon}page &#x3A${semicolon}" referenced "${designed}")
file(WRITE ${WORK}/referenced.ui "${referenced}")
generate(${WORK}/referenced.ui ${WORK}/referenced.h result error)
file(READ ${WORK}/referenced.h referenced_table)
if(NOT result EQUAL 0 OR NOT referenced_table MATCHES "\"Home&page :\"")
  message(SEND_ERROR "references: status ${result}, message: ${error}")
  math(EXPR failures "${failures} + 1")
endif()

# Each case: what is changed in tform2.ui (a text to replace, its
# replacement) and the words the generator's message must hold.
set(cases
  "<x>8</x>|<x>eight</x>|is no whole number"
  "<widget name=\"Label8\" class=\"QLabel\">|<widget name=\"Label8\" class=\"QLineEdit\">|no native control for QLineEdit Label8"
  "<property name=\"default\">|<property name=\"flat\">|the property flat of Button1 (QPushButton) is not understood"
  "<string notr=\"true\">color: red%SEMICOLON%</string>|<string notr=\"true\">color: red%SEMICOLON% background: white%SEMICOLON%</string>|style sheet"
  "color: navy|color: purple|unknown colour purple of Label2"
  "<cursorShape>PointingHandCursor</cursorShape>|<cursorShape>CrossCursor</cursorShape>|the cursor CrossCursor of Image1"
  "<bold>true</bold>|<italic>true</italic>|<italic> in <font> is not understood"
  "<tabstop>Button1</tabstop>|<tabstop>Button9</tabstop>|the tab stop Button9 names no control"
  "<connections/>|<connections><connection/></connections>|<connection> in <connections> is not understood"
  "<tabstops>|<layoutdefault spacing=\"6\" margin=\"11\"/><tabstops>|<layoutdefault> in <ui> is not understood"
  "<property name=\"text\">|<property name=\"text\" stdset=\"0\">|the attribute stdset of <property>"
  "</widget>|</widgets>|no well-formed XML: mismatched tag"
  "<ui version=\"4.0\">|<!DOCTYPE ui [<!ENTITY home \"Home\">]><ui version=\"4.0\">|a document type declaration"
  "<pixmap resource=\"morvane.qrc\">:/images/logo.png</pixmap>|<pixmap resource=\"morvane.qrc\">:/images/other.png</pixmap>|is not the logo"
  "<property name=\"outerSize\" stdset=\"0\">|<property name=\"outerSize\">|the property outerSize of TForm2 is the design's own"
  "<property name=\"outerSize\" stdset=\"0\">|<property name=\"baseSize\" stdset=\"0\">|the attribute stdset of <property>"
  "<width>307</width>|<depth>307</depth>|<depth> in <size> is not understood"
)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 from)
  list(GET parts 1 to)
  list(GET parts 2 expected)
  foreach(variable from to expected)
    string(REPLACE "%SEMICOLON%" "${semicolon}" ${variable} "${${variable}}")
  endforeach()
  string(FIND "${designed}" "${from}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "case \"${expected}\": \"${from}\" is not in the layout")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  string(REPLACE "${from}" "${to}" broken "${designed}")
  file(WRITE ${WORK}/broken.ui "${broken}")
  generate(${WORK}/broken.ui ${WORK}/broken.h result error)
  string(FIND "${error}" "${expected}" found)
  if(result EQUAL 0 OR found EQUAL -1)
    message(SEND_ERROR "case \"${expected}\": status ${result}, message: ${error}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layout cases failed")
endif()
list(LENGTH cases count)
message(STATUS "both layouts as Designer saves them, and ${count} layouts refused with their reasons")
