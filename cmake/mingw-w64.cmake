# Cross build of kestril.exe for 64-bit Windows with Debian's MinGW-w64
# toolchain (g++-mingw-w64-x86-64-posix, whose thread model gives std::thread):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTRIL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTRIL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRIL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTRIL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRIL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Lets CTest run the Windows executables here, under Wine.
find_program(KESTRIL_WINE NAMES wine wine64)
if(KESTRIL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRIL_WINE})
endif()
