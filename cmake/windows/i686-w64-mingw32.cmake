# CMAKE_TOOLCHAIN_FILE for a 32-bit Windows build (see toolchain.cmake).
set(ORVANE_WINDOWS_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)
# 4 GB of address space instead of 2 where the system is 64-bit (as the
# host's is today): big models, and the tests' 300 MB lines, fit.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--large-address-aware")
