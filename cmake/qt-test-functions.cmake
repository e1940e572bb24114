# SPDX-License-Identifier: MIT
# Read by CTest as it gathers the tests (a TEST_INCLUDE_FILES script): lists
# the test functions of a Qt Test program (PROGRAM -functions) and adds one
# CTest entry for each, PREFIX.FUNCTION, so that a failure names its
# function and each runs in a fresh process, beside the others (none
# measures time). Functions named in SKIP (a list) are left out. FONTS
# names the tests' own fontconfig file, CMAKE the cmake program (CTest
# sets no CMAKE_COMMAND here). A listing that fails is a failing test of
# its own, PREFIX.listing.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)  # CTest reads this file with none set
set(listing_environment QT_QPA_PLATFORM=offscreen FONTCONFIG_FILE=${FONTS}
    # Listing is no test: a sanitized build must not fail it on the leaks
    # of the libraries the program loads.
    ASAN_OPTIONS=detect_leaks=0)
execute_process(COMMAND ${CMAKE} -E env ${listing_environment} ${PROGRAM} -functions
                OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
set(functions "")
if(status EQUAL 0)
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_]+)\\(\\)$" AND NOT CMAKE_MATCH_1 IN_LIST SKIP)
      list(APPEND functions ${CMAKE_MATCH_1})
    endif()
  endforeach()
endif()
if(functions STREQUAL "")
  add_test(${PREFIX}.listing ${CMAKE} -E env ${listing_environment} ${PROGRAM} -functions)
  set_tests_properties(${PREFIX}.listing PROPERTIES PASS_REGULAR_EXPRESSION "\\(\\)")
endif()
foreach(function IN LISTS functions)
  add_test(${PREFIX}.${function} ${PROGRAM} ${function})
  set_tests_properties(${PREFIX}.${function} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FONTCONFIG_FILE=${FONTS}"
                       TIMEOUT 300)
endforeach()
cmake_policy(POP)
