# What "cmake --install" puts beside the programs on a POSIX host, the Debian
# package made of it by "cpack -G DEB", and the tests of both and of the examples.
# cmake/install_layout.cmake has set where each thing goes.

# The manual pages and the examples name installed paths: they are written at
# installation time with the prefix of that installation (/usr/local by
# default, /usr in the package).
install(CODE "
foreach(page kestrn.1 kcommand.1)
  kestrion_install_with_paths(\"${CMAKE_SOURCE_DIR}/man/\${page}\" \"${KESTRION_MAN1_DIR}\" \${page} GZIP)
endforeach()")
# The scripts, units and texts among them may name the programs; the screens
# and configurations are installed byte for byte.
foreach(file IN LISTS kestrion_example_files)
  get_filename_component(directory ${KESTRION_EXAMPLES_DIR}/${file} DIRECTORY)
  get_filename_component(name ${file} NAME)
  if(name MATCHES "\\.sh$")
    install(CODE "kestrion_install_with_paths(\"${CMAKE_SOURCE_DIR}/examples/${file}\" \"${directory}\" \"${name}\" PROGRAM)")
  elseif(name MATCHES "\\.(service|timer|md)$")
    install(CODE "kestrion_install_with_paths(\"${CMAKE_SOURCE_DIR}/examples/${file}\" \"${directory}\" \"${name}\")")
  else()
    install(FILES ${CMAKE_SOURCE_DIR}/examples/${file} DESTINATION ${directory})
  endif()
endforeach()

# The documents: the README, the licence in the machine-readable form Debian
# reads, and the changes of each version.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${KESTRION_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${KESTRION_DOC_DIR})
set(kestrion_changelogs ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/CHANGELOG
          ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG
  COMMENT "Compressing the changelog"
  VERBATIM)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${KESTRION_DOC_DIR})

# What only the package holds: the Debian changelog and lintian's overrides,
# installed only into the staging directory that cpack installs into.
set(KESTRION_DEB_REVISION 1)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.Debian.in
               ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
  COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
          ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(kestrion_documents ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz
                                                 ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
install(CODE "
if(NOT \"\$ENV{DESTDIR}\" STREQUAL \"\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${KESTRION_DOC_DIR}\" TYPE FILE
       FILES \"${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/lintian/overrides\"
       TYPE FILE RENAME kestrion FILES \"${CMAKE_SOURCE_DIR}/packaging/lintian-overrides\")
endif()")

# Last of all: the list that the README's uninstall reads.
install(CODE "kestrion_write_uninstall_list()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrion)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Kestrion developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rotates the login screens of a BBS")
# The extended description as Debian wants it: lines of at most 80 columns.
# (cpack puts the summary above it as the synopsis.)
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "On every run kestrn installs the next numbered screen set named by its\n"
    "configuration file under a fixed name, moves the number on and rewrites the\n"
    "configuration, so that callers see a different login screen each time.\n"
    "kcommand is the small command interpreter that does its copies.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
# Installed with DESTDIR into the staging directory: the prefix that the pages
# and examples name is then /usr itself, and the build tree's uninstall list
# stays that of the real installation.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KESTRION_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTRION_MAINTAINER} <${KESTRION_BUG_ADDRESS}>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# With dpkg-dev the dependencies are read from the programs themselves;
# without it, these are the libraries a build with g++ links against.
find_program(KESTRION_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KESTRION_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
include(CPack)

if(KESTRION_TESTS)
  # 77: the test cannot run here (its tool is missing) and counts as skipped.
  add_test(NAME kestrion_man_pages_lint
           COMMAND ${CMAKE_SOURCE_DIR}/packaging/man_lint_test.sh
                   ${CMAKE_SOURCE_DIR}/man/kestrn.1 ${CMAKE_SOURCE_DIR}/man/kcommand.1)
  set_tests_properties(kestrion_man_pages_lint PROPERTIES SKIP_RETURN_CODE 77)

  add_test(NAME kestrion_install_and_uninstall
           COMMAND ${CMAKE_SOURCE_DIR}/packaging/install_test.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_SOURCE_DIR} ${CMAKE_COMMAND})
  add_test(NAME kestrion_deb_package
           COMMAND ${CMAKE_SOURCE_DIR}/packaging/deb_test.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_SOURCE_DIR} ${CMAKE_CPACK_COMMAND})
  add_test(NAME kestrion_examples
           COMMAND ${CMAKE_SOURCE_DIR}/examples/examples_test.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_SOURCE_DIR})
  # Both install from this build tree, whose lists the first one rewrites.
  set_tests_properties(kestrion_install_and_uninstall kestrion_deb_package PROPERTIES
                       SKIP_RETURN_CODE 77 RESOURCE_LOCK kestrion_install TIMEOUT 300)
endif()
