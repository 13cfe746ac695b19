# Cross-building for 64-bit Windows with Debian's mingw-w64 (the POSIX
# threads flavour, whose libstdc++ has std::thread and std::mutex).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Tests and the programs they start run under Wine (TC_WINE, default the
# wine-run script beside this file, which starts again a program that Wine
# ended before it ran).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TC_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TC_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TC_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TC_MINGW}-windres)
set(CMAKE_DLLTOOL ${TC_MINGW}-dlltool)
set(TC_OBJDUMP ${TC_MINGW}-objdump)
set(PKG_CONFIG_EXECUTABLE ${TC_MINGW}-pkg-config)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TC_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(TC_WINE ${CMAKE_CURRENT_LIST_DIR}/wine-run CACHE STRING "How the build machine runs a Windows program")
set(CMAKE_CROSSCOMPILING_EMULATOR ${TC_WINE})
