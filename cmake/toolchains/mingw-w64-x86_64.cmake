# Cross compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread model, which Qt needs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${WN_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW sysroot (and the Windows Qt, which Qt's own toolchain
# file adds); programs run on the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${WN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
