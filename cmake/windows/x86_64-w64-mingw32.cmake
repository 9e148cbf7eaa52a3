# CMAKE_TOOLCHAIN_FILE for a 64-bit Windows build (see toolchain.cmake).
set(ORVANE_WINDOWS_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)
