# SPDX-License-Identifier: MIT
# The last step of `cmake --install`: writes the list of the files this
# install put in place into the install tree itself, where the uninstall
# (cmake/uninstall.cmake) finds it and where no later install, package or
# test of another tree can rewrite it; then refreshes the desktop's MIME and
# application databases, so that an .aqi file opens Morvane at once.
# Included by the install script with MORVANE_MANIFEST (the manifest's path
# under the prefix) set. CPack installs without this step.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(installed "")
# The files as they will be once the tree is in place: without DESTDIR.
string(LENGTH "$ENV{DESTDIR}" destdir_length)
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  if(destdir_length GREATER 0)
    string(FIND "${file}" "$ENV{DESTDIR}" at)
    if(at EQUAL 0)
      string(SUBSTRING "${file}" ${destdir_length} -1 file)
    endif()
  endif()
  string(APPEND installed "${file}\n")
endforeach()
set(manifest "${CMAKE_INSTALL_PREFIX}/${MORVANE_MANIFEST}")
string(APPEND installed "${manifest}\n")
message(STATUS "Installing: ${root}/${MORVANE_MANIFEST}")
file(WRITE "${root}/${MORVANE_MANIFEST}" "${installed}")

if("$ENV{DESTDIR}" STREQUAL "")
  foreach(update IN ITEMS "update-mime-database;share/mime" "update-desktop-database;share/applications")
    list(GET update 0 tool)
    list(GET update 1 folder)
    find_program(MORVANE_UPDATE_TOOL_${tool} ${tool} NO_CACHE)
    if(MORVANE_UPDATE_TOOL_${tool} AND IS_DIRECTORY "${root}/${folder}")
      execute_process(COMMAND ${MORVANE_UPDATE_TOOL_${tool}} "${root}/${folder}" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(WARNING "${tool} ${root}/${folder} failed: run it again to let .aqi files open Morvane")
      endif()
    elseif(IS_DIRECTORY "${root}/${folder}")
      message(STATUS "To let .aqi files open Morvane, run: ${tool} ${root}/${folder}")
    endif()
  endforeach()
else()
  message(STATUS "Installed into a staging tree: once it is in place, run update-mime-database and "
                 "update-desktop-database on its share/mime and share/applications")
endif()
