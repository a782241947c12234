# What "cmake --install" puts beside the programs on a POSIX host, the Debian
# package made of it by "cpack -G DEB", and the tests of both and of the examples.
include(GNUInstallDirs)

# The manual pages, compressed as Debian keeps them (-n: no name or time in the
# file, so that a rebuild gives the same bytes).
set(kestrion_man_pages kestrn.1 kcommand.1)
set(kestrion_man_outputs)
foreach(page IN LISTS kestrion_man_pages)
  set(output ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/man/${page} ${output}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND kestrion_man_outputs ${output})
endforeach()
add_custom_target(kestrion_man_pages ALL DEPENDS ${kestrion_man_outputs})
install(FILES ${kestrion_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package is named kestrion, so its documents go where Debian looks for them.
set(KESTRION_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kestrion)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${KESTRION_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrion)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Kestrion developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rotates the login screens of a BBS")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "On every run kestrn installs the next numbered screen set named by its configuration file "
    "under a fixed name, moves the number on and rewrites the configuration, so that callers "
    "see a different login screen each time. kcommand is the small command interpreter that "
    "does its copies.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the Kestrion developers")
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
  # Both install from this build tree, whose manifest the first one rewrites.
  set_tests_properties(kestrion_install_and_uninstall kestrion_deb_package PROPERTIES
                       SKIP_RETURN_CODE 77 RESOURCE_LOCK kestrion_install TIMEOUT 300)
endif()
