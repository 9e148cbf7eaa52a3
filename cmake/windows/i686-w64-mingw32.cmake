# CMAKE_TOOLCHAIN_FILE for a 32-bit Windows build (see toolchain.cmake).
set(ORVANE_WINDOWS_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)
