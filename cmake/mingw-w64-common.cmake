# What both mingw-w64 toolchain files share: the posix-thread compilers of NDAS_MINGW_TRIPLE,
# searches confined to its sysroot, and Wine to run what is built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${NDAS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NDAS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${NDAS_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${NDAS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
