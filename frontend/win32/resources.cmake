# The files the Windows programs' resource scripts take from the build: the version resource's
# numbers (version_info.h) and the manifest. Both the window's ndas-restart.rc and the console
# program's ndas-restart-cli.rc include them, so either front end's CMakeLists.txt includes this,
# and it runs once.
include_guard(GLOBAL)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version_info.h.in ${CMAKE_BINARY_DIR}/generated/version_info.h @ONLY)
# The manifest's assembly identity names this build's processor; a wrong one makes Windows
# refuse to start the program ("side-by-side configuration is incorrect").
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(NDAS_MANIFEST_ARCH amd64)
else()
  set(NDAS_MANIFEST_ARCH x86)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/ndas-restart.manifest.in ${CMAKE_BINARY_DIR}/generated/ndas-restart.manifest
               @ONLY)
