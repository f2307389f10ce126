# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (POSIX threads
# flavour). Programs are linked statically, the C++ runtime and winpthread
# included, so that each .exe runs on its own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A static Qt for Windows (scripts/build-windows-qt), when one is given, is
# searched as the MinGW root is, the way Qt's own toolchain file does it;
# QT_HOST_PATH names the host Qt whose code generators the build runs.
if(VARNICK_QT_WINDOWS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VARNICK_QT_WINDOWS})
  list(PREPEND CMAKE_PREFIX_PATH ${VARNICK_QT_WINDOWS}/lib/cmake)
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VARNICK_QT_WINDOWS)
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Release programs are shipped as they are: without symbols.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
