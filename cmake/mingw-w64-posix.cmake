# Cross-build for Windows with the posix-thread mingw-w64 toolchain; tests run under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NDAS_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
