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
  # A Windows program is a PE file, which the linker makes relocatable and
  # with no executable data by default; the ELF flags are not for it.
  if(NOT WIN32)
    add_compile_options(-fPIE)
    add_link_options(-pie)
  endif()
  # A compiler that fortifies by default gets the same level, not a
  # redefinition warning.
  add_compile_options(
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
    -fstack-protector-strong)
  if(WIN32)
    # The stack guard's run-time is linked in with the program.
    add_link_options(-fstack-protector-strong)
  else()
    add_link_options(LINKER:-z,relro,-z,now)
  endif()
endif()
