# The hardening flags that Debian builds its packages with: calls with a
# known buffer size are checked (fortified, which needs optimisation), the
# stack of each function with an array on it carries a guard, the
# relocations are read-only before the program starts, and the program is
# position independent. The sanitizer and fuzz builds do their own
# checking and go without. These are flags of Linux programs: a Windows
# build keeps its linker's own defaults (address randomisation, no
# executable data), and fortified calls would need a DLL beside it.

if(MGVL_HARDENING AND NOT MGVL_SANITIZE AND NOT MGVL_BUILD_FUZZ AND NOT WIN32)
  # Position independent as an executable (-fPIE), not as a shared library
  # (-fPIC, which CMake's POSITION_INDEPENDENT_CODE gives the static
  # libraries, and which keeps calls between them from being inlined).
  add_compile_options(-fPIE)
  add_link_options(-pie)
  # A compiler that fortifies by default gets the same level, not a
  # redefinition warning.
  add_compile_options(
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
    -fstack-protector-strong)
  add_link_options(LINKER:-z,relro,-z,now)
endif()

# Where the compiler has them: a guard page probed for every large stack
# frame (stack clash), and the processor's control-flow protection (x86).
include(CheckCXXCompilerFlag)
if(MGVL_HARDENING AND NOT MGVL_SANITIZE AND NOT MGVL_BUILD_FUZZ AND NOT WIN32)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "MGVL_HAS${flag}" has)
    check_cxx_compiler_flag(${flag} ${has})
    if(${has})
      add_compile_options(${flag})
    endif()
  endforeach()
endif()

# A Debian system's own build flags, as it builds its packages with
# (dpkg-buildflags, every hardening feature on): the fortified calls, the
# stack protector, read-only relocations, and the file prefix map, which
# keeps the source folder's path out of the programs. Its optimisation and
# debugging flags are left to the build type, which the speed of the
# passes is measured with. Not for a cross build, whose target
# dpkg-buildflags does not describe.
find_program(MGVL_DPKG_BUILDFLAGS dpkg-buildflags)
if(MGVL_HARDENING AND NOT MGVL_SANITIZE AND NOT MGVL_BUILD_FUZZ AND NOT WIN32
   AND NOT CMAKE_CROSSCOMPILING AND MGVL_DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${MGVL_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*)$")
    if(kind STREQUAL LDFLAGS)
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
endif()

