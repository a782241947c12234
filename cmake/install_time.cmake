# Steps that run at installation time, when the real prefix is known: the pages
# and examples that name installed paths, and the list that uninstalls exactly
# what the installation made. Included by cmake_install.cmake.
cmake_policy(VERSION 3.25)

# The directories on the way to each of KESTRION_INSTALL_DIRECTORIES that exist
# before anything is installed.
function(kestrion_note_existing_directories)
  set(existing)
  foreach(relative IN LISTS KESTRION_INSTALL_DIRECTORIES)
    set(directory "${CMAKE_INSTALL_PREFIX}/${relative}")
    while(NOT directory STREQUAL "/" AND NOT directory STREQUAL "")
      if(IS_DIRECTORY "$ENV{DESTDIR}${directory}")
        list(APPEND existing "${directory}")
      endif()
      get_filename_component(directory "${directory}" DIRECTORY)
    endwhile()
  endforeach()
  set(KESTRION_EXISTING_DIRECTORIES "${existing}" PARENT_SCOPE)
endfunction()

# Installs SOURCE as DESTINATION/NAME with the default installation's paths
# (/usr/local/bin, /usr/local/share/doc/kestrion) replaced by this one's, so
# that what a page or an example names is there, and the bug address by the
# build's own; compressed as Debian keeps
# pages when GZIP is given (-n: the same bytes on every build).
function(kestrion_install_with_paths source destination name)
  cmake_parse_arguments(PARSE_ARGV 3 arg "GZIP;PROGRAM" "" "")
  file(READ "${source}" text)
  string(REPLACE "/usr/local/bin" "${CMAKE_INSTALL_PREFIX}/${KESTRION_BIN_DIR}" text "${text}")
  string(REPLACE "/usr/local/share/doc/kestrion" "${CMAKE_INSTALL_PREFIX}/${KESTRION_DOC_DIR}"
         text "${text}")
  string(REPLACE "kestrion@example.org" "${KESTRION_BUG_ADDRESS}" text "${text}")
  set(staged "${KESTRION_BINARY_DIR}/installed/${destination}/${name}")
  file(WRITE "${staged}" "${text}")
  if(arg_GZIP)
    execute_process(COMMAND gzip -9 -n -f "${staged}" COMMAND_ERROR_IS_FATAL ANY)
    set(staged "${staged}.gz")
  endif()
  set(permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  if(arg_PROGRAM)
    list(APPEND permissions OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
  endif()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination}" TYPE FILE
       FILE_PERMISSIONS ${permissions} FILES "${staged}")
  # file(INSTALL) lists what it installed in this function's scope only.
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# Writes uninstall_list.txt in the build tree: every file installed, then every
# directory that the installation made, the deepest first, so that
# "xargs -d '\n' rm -d -- < uninstall_list.txt" removes exactly those. An
# installation into a staging directory (DESTDIR, as cpack makes one) is
# uninstalled by its package instead and leaves the list as it was.
function(kestrion_write_uninstall_list)
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    return()
  endif()
  set(made)
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    get_filename_component(directory "${file}" DIRECTORY)
    while(NOT directory STREQUAL "/" AND NOT directory STREQUAL "")
      if(NOT directory IN_LIST KESTRION_EXISTING_DIRECTORIES)
        list(APPEND made "${directory}")
      endif()
      get_filename_component(directory "${directory}" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES made)
  # A directory sorts before everything inside it, so the reverse order puts
  # the deepest first.
  list(SORT made)
  list(REVERSE made)
  set(files ${CMAKE_INSTALL_MANIFEST_FILES})
  list(REMOVE_DUPLICATES files)
  list(JOIN files "\n" listed_files)
  list(JOIN made "\n" listed_directories)
  set(text "${listed_files}\n")
  if(made)
    string(APPEND text "${listed_directories}\n")
  endif()
  file(WRITE "${KESTRION_BINARY_DIR}/uninstall_list.txt" "${text}")
endfunction()
