# GoogleTest for a cross build (Windows, or Linux on another CPU): Debian
# ships its sources (package googletest) but no libraries for these
# targets, so they are built here with the cross compiler.

set(MGVL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to cross-build")
if(NOT EXISTS ${MGVL_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "A Windows build needs GoogleTest's sources in ${MGVL_GOOGLETEST_SOURCE} "
                      "(Debian package googletest)")
endif()

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
# GoogleTest's own code is not held to our warnings.
get_directory_property(MGVL_OWN_COMPILE_OPTIONS COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${MGVL_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${MGVL_OWN_COMPILE_OPTIONS}")
