# SPDX-License-Identifier: MIT
# Read by CPack before it makes a package. A .deb takes its dependencies
# from dpkg-shlibdeps, which needs `file` to find the programs in it; where
# either is missing CPack would only print a notice and write a package
# that depends on nothing, which installs and then cannot start. So it
# stops here instead.
#   cmake -DCPACK_GENERATOR=DEB -P cpack-checks.cmake   (how its test runs it)
if(CPACK_GENERATOR MATCHES "DEB")
  foreach(tool dpkg-shlibdeps file)
    find_program(MORVANE_FOUND_${tool} ${tool} NO_CACHE)
    if(NOT MORVANE_FOUND_${tool})
      message(FATAL_ERROR "Making the .deb needs ${tool}, which finds the package's dependencies; it is missing. "
                          "Install it with: sudo apt-get install dpkg-dev file")
    endif()
  endforeach()
endif()
