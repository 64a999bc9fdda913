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
