# Cross-building for Windows with Debian's mingw-w64, included by
# x86_64-w64-mingw32.cmake and i686-w64-mingw32.cmake, which set
# ORVANE_WINDOWS_TRIPLET. The -posix compilers: the default -win32 ones have
# no std::mutex, which GoogleTest needs. Everything is linked statically, so
# that the tool, the plug-in and the tests run under wine without the
# compiler's runtime DLLs. CTest runs the tests through wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${ORVANE_WINDOWS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANE_WINDOWS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANE_WINDOWS_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ORVANE_WINDOWS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
