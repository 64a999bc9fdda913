# Cross build for Linux on another CPU with Debian's cross compilers
# (packages g++-i686-linux-gnu, g++-s390x-linux-gnu and the like), the
# tests run under qemu-user (package qemu-user):
#
#   cmake -S . -B build-s390x -DMGVL_CROSS_TRIPLE=s390x-linux-gnu \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-cross.cmake
#
# The target's C library and loader are Debian's cross ones, in
# /usr/TRIPLE, where qemu finds them. GoogleTest is built from its sources
# with the cross compiler, as for Windows.

set(MGVL_CROSS_TRIPLE "" CACHE STRING "The GNU triple of the target, as Debian's cross compilers name it")
if(NOT MGVL_CROSS_TRIPLE)
  message(FATAL_ERROR "Name the target with -DMGVL_CROSS_TRIPLE=i686-linux-gnu (or s390x-linux-gnu, ...)")
endif()
# The toolchain file is read again for every check; the triple must reach them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MGVL_CROSS_TRIPLE)

string(REGEX REPLACE "-.*" "" MGVL_CROSS_CPU "${MGVL_CROSS_TRIPLE}")
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${MGVL_CROSS_CPU})

set(CMAKE_C_COMPILER ${MGVL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${MGVL_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${MGVL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user names the 32-bit PC i386.
set(MGVL_QEMU_CPU ${MGVL_CROSS_CPU})
if(MGVL_CROSS_CPU MATCHES "^i[3-6]86$")
  set(MGVL_QEMU_CPU i386)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${MGVL_QEMU_CPU} -L /usr/${MGVL_CROSS_TRIPLE})
