# Where an installation on a POSIX host puts things, relative to its prefix.
include(GNUInstallDirs)
set(KESTRION_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kestrion)
set(KESTRION_EXAMPLES_DIR ${KESTRION_DOC_DIR}/examples)
set(KESTRION_MAN1_DIR ${CMAKE_INSTALL_MANDIR}/man1)

# The examples installed beside the documents: everything a sysop copies to a
# board. rotate.sh builds from a source tree and examples_test.sh tests it,
# so neither is installed.
file(GLOB_RECURSE kestrion_example_files RELATIVE ${CMAKE_SOURCE_DIR}/examples
     ${CMAKE_SOURCE_DIR}/examples/*)
list(REMOVE_ITEM kestrion_example_files rotate.sh examples_test.sh)
list(SORT kestrion_example_files)

# Every directory an installation may make, for its uninstall list.
set(KESTRION_INSTALL_DIRECTORIES ${CMAKE_INSTALL_BINDIR} ${KESTRION_MAN1_DIR} ${KESTRION_DOC_DIR})
foreach(file IN LISTS kestrion_example_files)
  get_filename_component(directory ${KESTRION_EXAMPLES_DIR}/${file} DIRECTORY)
  list(APPEND KESTRION_INSTALL_DIRECTORIES ${directory})
endforeach()
list(REMOVE_DUPLICATES KESTRION_INSTALL_DIRECTORIES)
