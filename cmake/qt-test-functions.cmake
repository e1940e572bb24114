# SPDX-License-Identifier: MIT
# Lists the test functions of a Qt Test program (PROGRAM -functions) and
# writes one CTest entry for each into OUT, so that a failure names its
# function and each runs in a fresh process, beside the others (none
# measures time). Functions named in SKIP (a list) are left out.
# FONTS names the tests' own fontconfig file.
# Usage: cmake -DPROGRAM=... -DOUT=... -DPREFIX=... -DFONTS=... [-DSKIP=a;b] -P qt-test-functions.cmake
cmake_minimum_required(VERSION 3.25)
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{FONTCONFIG_FILE} ${FONTS})
# Listing is no test: a sanitized build must not fail it on the leaks of the
# libraries the program loads.
set(ENV{ASAN_OPTIONS} detect_leaks=0)
execute_process(COMMAND ${PROGRAM} -functions OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -functions failed (${status}): ${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(entries "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_]+)\\(\\)$")
    set(function ${CMAKE_MATCH_1})
    if(NOT function IN_LIST SKIP)
      string(APPEND entries "add_test([=[${PREFIX}.${function}]=] [=[${PROGRAM}]=] ${function})\n")
      string(APPEND entries "set_tests_properties([=[${PREFIX}.${function}]=] PROPERTIES ENVIRONMENT [=[QT_QPA_PLATFORM=offscreen;FONTCONFIG_FILE=${FONTS}]=] TIMEOUT 300)\n")
    endif()
  endif()
endforeach()
if(entries STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} -functions listed no test function")
endif()
file(WRITE ${OUT} "${entries}")
