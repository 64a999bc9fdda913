# Installing and packaging mgvl like any Unix tool: the program in bin/ and
# its manual page in share/man/man1/, nothing else. `cmake --install` puts
# them under CMAKE_INSTALL_PREFIX (and DESTDIR); `cpack -G DEB` in the build
# tree makes a Debian package of the same two files.

include(GNUInstallDirs)

install(TARGETS mgvl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages are kept compressed in Debian's man1/, with gzip -9n so that
# the compressed page does not change from one build to the next. Where
# gzip is missing the page is installed as it is; man reads it either way.
set(MGVL_MAN_PAGE ${PROJECT_SOURCE_DIR}/docs/mgvl.1)
find_program(MGVL_GZIP gzip)
if(MGVL_GZIP)
  set(MGVL_MAN_COPY ${PROJECT_BINARY_DIR}/docs/mgvl.1)
  set(MGVL_MAN_INSTALLED ${MGVL_MAN_COPY}.gz)
  add_custom_command(
    OUTPUT ${MGVL_MAN_INSTALLED}
    COMMAND ${CMAKE_COMMAND} -E copy ${MGVL_MAN_PAGE} ${MGVL_MAN_COPY}
    COMMAND ${MGVL_GZIP} -9 -n -f ${MGVL_MAN_COPY}
    DEPENDS ${MGVL_MAN_PAGE}
    COMMENT "Compressing the manual page mgvl(1)"
    VERBATIM)
  add_custom_target(mgvl_man_page ALL DEPENDS ${MGVL_MAN_INSTALLED})
else()
  set(MGVL_MAN_INSTALLED ${MGVL_MAN_PAGE})
endif()
install(FILES ${MGVL_MAN_INSTALLED} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# mgvl-recover, which finds lost pens, and its page go in the same package.
install(TARGETS mgvl-recover RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(MGVL_RECOVER_MAN_PAGE ${PROJECT_SOURCE_DIR}/docs/mgvl-recover.1)
if(MGVL_GZIP)
  set(MGVL_RECOVER_MAN_COPY ${PROJECT_BINARY_DIR}/docs/mgvl-recover.1)
  add_custom_command(
    OUTPUT ${MGVL_RECOVER_MAN_COPY}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${MGVL_RECOVER_MAN_PAGE} ${MGVL_RECOVER_MAN_COPY}
    COMMAND ${MGVL_GZIP} -9 -n -f ${MGVL_RECOVER_MAN_COPY}
    DEPENDS ${MGVL_RECOVER_MAN_PAGE}
    COMMENT "Compressing the manual page mgvl-recover(1)"
    VERBATIM)
  add_custom_target(mgvl_recover_man_page ALL DEPENDS ${MGVL_RECOVER_MAN_COPY}.gz)
  install(FILES ${MGVL_RECOVER_MAN_COPY}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${MGVL_RECOVER_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(MGVL_PACKAGE_MAINTAINER "mgvl maintainers <maintainers@users.noreply.c-seed-5dc3cd96.example>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mgvl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MGVL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "scramble or unscramble a file in place with personal encryption numbers")
set(CPACK_PACKAGE_DESCRIPTION
    "mgvl rewrites one file in place with one to ten personal encryption
numbers (pens): for each pen every byte is exclusive-ORed with a keystream
that the pen seeds, so the same command run again restores the file.

It is the Linux version of the Magister Vell MS-DOS utility MGVL, for
people who still have files scrambled by the old program: files are
restored bit for bit in either direction, and its console output is the old
program's, byte for byte. The scrambling is not strong encryption: there
are only 16,777,216 keystreams. The package holds mgvl-recover too, which
finds a lost pen from the scrambled file itself.")
# Installed programs carry no debugging information.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MGVL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The architecture is left to CPack, which asks dpkg --print-architecture.
# The dependencies are the run-time libraries that the program links,
# found by dpkg-shlibdeps: the C and C++ libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
