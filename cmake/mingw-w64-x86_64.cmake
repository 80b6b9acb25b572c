# CMake toolchain for 64-bit Windows with Debian's MinGW-w64 (posix thread
# model, for std::thread and std::mutex). Libraries are looked for only in
# the MinGW sysroot and in the dependency prefix made by
# scripts/build-windows (build-windows/deps, or TOLVANE_WINDOWS_PREFIX).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

if(DEFINED ENV{TOLVANE_WINDOWS_PREFIX})
  set(TOLVANE_WINDOWS_PREFIX "$ENV{TOLVANE_WINDOWS_PREFIX}")
else()
  get_filename_component(TOLVANE_WINDOWS_PREFIX
    "${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps" ABSOLUTE)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} "${TOLVANE_WINDOWS_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${TOLVANE_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(PKG_CONFIG_EXECUTABLE "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-pkg-config"
    CACHE FILEPATH "pkg-config that sees only the Windows dependency prefix")

# Test programs built for Windows run under Wine when it is installed.
find_program(TOLVANE_WINE NAMES wine wine64)
if(TOLVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${TOLVANE_WINE}")
endif()
