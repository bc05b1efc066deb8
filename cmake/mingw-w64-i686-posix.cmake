# Cross-build for 32-bit Windows (x86, Windows 7 and later) with the posix-thread mingw-w64
# toolchain; tests run under Wine's 32-bit side.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(NDAS_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
