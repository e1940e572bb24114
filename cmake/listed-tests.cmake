# SPDX-License-Identifier: MIT
# Read by CTest as it gathers the tests (a TEST_INCLUDE_FILES script): runs
# LISTING, which prints the names of a table's cases (separated by ";" or
# newlines), and adds a test NAME.CASE for each, running CASE_COMMAND CASE
# CASE_AFTER, with PROPERTIES. A listing that fails is a failing test of
# its own, NAME.listing, which runs it again.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)  # CTest reads this file with none set
execute_process(COMMAND ${LISTING} OUTPUT_VARIABLE listed RESULT_VARIABLE status ERROR_VARIABLE errors
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(cases "")
if(NOT status EQUAL 0)
  add_test(${NAME}.listing ${LISTING})
else()
  string(REPLACE "\n" ";" cases "${listed}")
endif()
foreach(case IN LISTS cases)
  if(case STREQUAL "")
    continue()
  endif()
  add_test(${NAME}.${case} ${CASE_COMMAND} ${case} ${CASE_AFTER})
  set_tests_properties(${NAME}.${case} PROPERTIES ${PROPERTIES})
endforeach()
cmake_policy(POP)
