# The Windows package of a cross build: `cpack -G ZIP` in the build tree
# makes mgvl-VERSION-win64.zip with mgvl.exe, mgvl-recover.exe, a README and
# a manual for each written for Windows, and the licence, at the ZIP's top.
#
# The texts are plain ASCII with CR LF line ends, so that Notepad and
# `type` in any console show them as they are (scripts/check-windows-texts
# checks the ZIP's). Their sources have LF line ends; the version is filled
# in here.

install(TARGETS mgvl mgvl-recover RUNTIME DESTINATION .)

# Each text and the name it has in the ZIP.
set(MGVL_WINDOWS_TEXTS
    docs/windows/README.txt README.txt
    docs/windows/mgvl.txt mgvl.txt
    docs/windows/mgvl-recover.txt mgvl-recover.txt
    LICENSE LICENSE.txt)

while(MGVL_WINDOWS_TEXTS)
  list(POP_FRONT MGVL_WINDOWS_TEXTS source name)
  configure_file(${PROJECT_SOURCE_DIR}/${source} ${PROJECT_BINARY_DIR}/docs/${name}
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/docs/${name} DESTINATION .)
endwhile()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME mgvl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME mgvl-${PROJECT_VERSION}-win64)
# The files at the ZIP's top: Explorer's "Extract All" puts them in a folder
# named after the ZIP, and unpacked into a folder on the PATH they are
# found there, as README.txt says.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
