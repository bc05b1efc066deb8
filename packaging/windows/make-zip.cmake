# Makes the Windows release zip: both programs and README.txt (UTF-8 with a byte-order mark and
# CR LF line ends, so Notepad on any Windows shows it right). Run by the release-zip target:
#   cmake -DVERSION=... -DARCH=win64 -DREADME_IN=... -DOUT_DIR=... -DPROGRAMS="a.exe;b.exe" -P make-zip.cmake
file(READ "${README_IN}" text)
string(REPLACE "{VERSION}" "${VERSION}" text "${text}")
if(ARCH STREQUAL "win64")
  string(REPLACE "{WINDOWS}" "64-битной" text "${text}")
else()
  string(REPLACE "{WINDOWS}" "32-битной и 64-битной" text "${text}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
set(stage "${OUT_DIR}/ndas-restart-${VERSION}-${ARCH}")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
# The mark, as bytes: CMake writes the string as it stands.
string(ASCII 239 187 191 bom)
file(WRITE "${stage}/README.txt" "${bom}${text}")
foreach(program IN LISTS PROGRAMS)
  file(COPY "${program}" DESTINATION "${stage}")
endforeach()
set(zip "${OUT_DIR}/ndas-restart-${VERSION}-${ARCH}.zip")
file(REMOVE "${zip}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${zip}" --format=zip "ndas-restart-${VERSION}-${ARCH}"
                WORKING_DIRECTORY "${OUT_DIR}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not make ${zip}")
endif()
file(REMOVE_RECURSE "${stage}")
message(STATUS "made ${zip}")
