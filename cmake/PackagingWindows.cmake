# The Windows package of a cross build: `cpack -G ZIP` in the build tree
# makes mgvl-VERSION-win64.zip with mgvl.exe, the README, the LICENSE and
# the manual as plain text, all in one folder, as Windows users unpack it.

install(TARGETS mgvl RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
endif()

# The manual page set as plain text by the build machine's groff, with
# none of the terminal's overstriking.
find_program(MGVL_GROFF groff REQUIRED)
set(MGVL_MANUAL_TEXT ${PROJECT_BINARY_DIR}/docs/mgvl.txt)
add_custom_command(
  OUTPUT ${MGVL_MANUAL_TEXT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/docs
  COMMAND sh -c "\"$0\" -man -Tutf8 -P-cbou \"$1\" > \"$2\"" ${MGVL_GROFF}
          ${PROJECT_BINARY_DIR}/docs/mgvl.1 ${MGVL_MANUAL_TEXT}
  DEPENDS ${PROJECT_BINARY_DIR}/docs/mgvl.1
  COMMENT "Setting the manual page mgvl(1) as plain text"
  VERBATIM)
add_custom_target(mgvl_manual_text ALL DEPENDS ${MGVL_MANUAL_TEXT})
install(FILES ${MGVL_MANUAL_TEXT} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME mgvl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME mgvl-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
