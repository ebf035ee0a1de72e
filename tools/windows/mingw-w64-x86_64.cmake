# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads) toolchain.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(tdwl_mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tdwl_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tdwl_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${tdwl_mingw_triple}-windres)

# Headers and libraries from the mingw sysroot and the prefixes given in CMAKE_PREFIX_PATH;
# programs (moc, rcc, tclsh, ...) from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${tdwl_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The program's build names the folder of the cross-built libraries (Qt, curl, SQLite, GoogleTest).
if(TDWL_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${TDWL_WINDOWS_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${TDWL_WINDOWS_PREFIX})
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TDWL_WINDOWS_PREFIX)
endif()
