# Installing and packaging mgvl like any Unix tool: each program in bin/
# with its manual page in share/man/man1/, and in share/doc/mgvl/ a short
# README for users (packaging/README, not the developers' README.md), the
# copyright and the changelog. `cmake --install` puts them under
# CMAKE_INSTALL_PREFIX (and DESTDIR); `cpack -G DEB` in the build tree makes
# a Debian package of the same files.

include(GNUInstallDirs)

set(MGVL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/mgvl)

# Manual pages and the changelog are kept compressed, with gzip -9n so that
# the compressed file does not change from one build to the next. Where
# gzip is missing the file is installed as it is.
find_program(MGVL_GZIP gzip)

# Installs SOURCE under the name NAME (with .gz where gzip compresses it) in
# DESTINATION.
function(mgvl_install_compressed source name destination)
  if(MGVL_GZIP)
    set(copy ${PROJECT_BINARY_DIR}/packaging/${name})
    add_custom_command(
      OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
      COMMAND ${MGVL_GZIP} -9 -n -f ${copy}
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
    string(MAKE_C_IDENTIFIER ${name} target)
    add_custom_target(mgvl_compress_${target} ALL DEPENDS ${copy}.gz)
    install(FILES ${copy}.gz DESTINATION ${destination})
  else()
    install(FILES ${source} DESTINATION ${destination} RENAME ${name})
  endif()
endfunction()

# A document of share/doc/: compressed where it is larger than 4 kB, as
# Debian's policy asks and its tools do, else as it is.
function(mgvl_install_doc source name destination)
  file(SIZE ${source} size)
  if(size GREATER 4096)
    mgvl_install_compressed(${source} ${name} ${destination})
  else()
    install(FILES ${source} DESTINATION ${destination} RENAME ${name})
  endif()
endfunction()

# One program of the package: the target, installed in bin/, and its
# manual page docs/TARGET.1 as the build fills it in.
set(MGVL_PACKAGED_PROGRAMS "")
function(mgvl_package_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  mgvl_install_compressed(${PROJECT_BINARY_DIR}/docs/${target}.1 ${target}.1
                          ${CMAKE_INSTALL_MANDIR}/man1)
  list(APPEND MGVL_PACKAGED_PROGRAMS ${target})
  set(MGVL_PACKAGED_PROGRAMS ${MGVL_PACKAGED_PROGRAMS} PARENT_SCOPE)
endfunction()

mgvl_package_program(mgvl)
# mgvl-recover, which finds lost pens, goes in the same package.
mgvl_package_program(mgvl-recover)

mgvl_install_doc(${PROJECT_SOURCE_DIR}/packaging/README README ${MGVL_DOC_DIR})
# The copyright names who answers for the package and where its source is.
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/copyright
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${MGVL_DOC_DIR})

# The changelog as installed: its latest entry is signed by the maintainer
# that the package names.
function(mgvl_sign_changelog source output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX MATCH "\n -- [^\n]*>  [^\n]*" latest "${text}")
  if(NOT latest)
    message(FATAL_ERROR "${source}: no trailer line ' -- NAME <ADDRESS>  DATE'")
  endif()
  string(REGEX REPLACE "^\n -- [^\n]*>  " "\n -- ${MGVL_PACKAGE_MAINTAINER}  " signed "${latest}")
  string(REPLACE "${latest}" "${signed}" text "${text}")
  # Written only when it changes, so that the build does not redo its copy.
  set(old "")
  if(EXISTS ${output})
    file(READ ${output} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${output} "${text}")
  endif()
endfunction()
mgvl_sign_changelog(${PROJECT_SOURCE_DIR}/packaging/changelog
                    ${PROJECT_BINARY_DIR}/packaging/changelog.signed)
mgvl_install_compressed(${PROJECT_BINARY_DIR}/packaging/changelog.signed changelog ${MGVL_DOC_DIR})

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
program's, byte for byte, but for a notice and a help of its own. The
scrambling is not strong encryption: there
are only 16,777,216 keystreams. The package holds mgvl-recover too, which
finds a lost pen from the scrambled file itself.")
# The programs the package holds, for scripts/check-package.
set(CPACK_MGVL_PROGRAMS "${MGVL_PACKAGED_PROGRAMS}")
# Installed programs carry no debugging information.
set(CPACK_STRIP_FILES ON)
# Folders as Debian has them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MGVL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The architecture is left to CPack, which asks dpkg --print-architecture.
# The dependencies are the run-time libraries that the program links,
# found by dpkg-shlibdeps: the C and C++ libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Two packages of one commit are the same bytes: the files' times are
# SOURCE_DATE_EPOCH, taken from the last commit where it is not set
# (cmake/PackageTime.cmake.in, read by cpack when it packs).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/PackageTime.cmake)
configure_file(${PROJECT_SOURCE_DIR}/cmake/PackageTime.cmake.in
               ${PROJECT_BINARY_DIR}/packaging/PackageTime.cmake @ONLY)

include(CPack)
