# Makes the Windows release files: the zip (both programs, README.txt and LICENSE.txt), the
# installer (NSIS, packaging/windows/installer.nsi), or both, and SHA256SUMS-win64 (or -win32)
# over the release files beside them. The texts go as UTF-8 with a byte-order mark and CR LF
# line ends, so that Notepad on any Windows shows them right. Every file is dated
# SOURCE_DATE_EPOCH, of fixed modes, and the zip holds no other time nor owner, so two builds of
# a tree give the same bytes under any umask. Run by the release-zip, installer and release targets:
#   cmake -DVERSION=... -DARCH=win64 -DSOURCE_DIR=... -DOUT_DIR=... -DPROGRAMS="a.exe;b.exe"
#         -DWHAT="zip;installer" -DSOURCE_DATE_EPOCH=... [-DMAKENSIS=...] -P make-release.cmake
cmake_minimum_required(VERSION 3.25)
set(name "ndas-restart-${VERSION}-${ARCH}")
set(stage "${OUT_DIR}/${name}")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")

file(READ "${SOURCE_DIR}/packaging/windows/README.txt.in" readme)
string(REPLACE "{VERSION}" "${VERSION}" readme "${readme}")
string(REPLACE "{ARCH}" "${ARCH}" readme "${readme}")
if(ARCH STREQUAL "win64")
  string(REPLACE "{WINDOWS}" "64-битной" readme "${readme}")
else()
  string(REPLACE "{WINDOWS}" "32-битной и 64-битной" readme "${readme}")
endif()
file(READ "${SOURCE_DIR}/packaging/windows/LICENSE.txt" license)
# The mark, as bytes: CMake writes the string as it stands.
string(ASCII 239 187 191 bom)
foreach(text readme license)
  string(REPLACE "\n" "\r\n" ${text} "${${text}}")
endforeach()
file(WRITE "${stage}/README.txt" "${bom}${readme}")
file(WRITE "${stage}/LICENSE.txt" "${bom}${license}")
set(files LICENSE.txt README.txt)
foreach(program IN LISTS PROGRAMS)
  file(COPY "${program}" DESTINATION "${stage}")
  get_filename_component(program "${program}" NAME)
  list(APPEND files "${program}")
endforeach()
list(SORT files)
# The zip keeps each entry's mode bits: fixed ones, not those the builder's umask gave.
execute_process(COMMAND chmod 0755 "${stage}" COMMAND_ERROR_IS_FATAL ANY)
foreach(file IN LISTS files)
  if(file MATCHES "\\.exe$")
    execute_process(COMMAND chmod 0755 "${stage}/${file}" COMMAND_ERROR_IS_FATAL ANY)
  else()
    execute_process(COMMAND chmod 0644 "${stage}/${file}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
execute_process(COMMAND find "${stage}" -exec touch -h -d "@${SOURCE_DATE_EPOCH}" {} + COMMAND_ERROR_IS_FATAL ANY)

if("zip" IN_LIST WHAT)
  set(zip "${OUT_DIR}/${name}.zip")
  file(REMOVE "${zip}")
  # In a fixed order; -X: no owner and no Unix times; the DOS times in UTC.
  list(TRANSFORM files PREPEND "${name}/" OUTPUT_VARIABLE entries)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -q -X "${zip}" "${name}/" ${entries}
                  WORKING_DIRECTORY "${OUT_DIR}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not make ${zip}")
  endif()
  message(STATUS "made ${zip}")
endif()

if("installer" IN_LIST WHAT)
  set(installer "${OUT_DIR}/${name}-setup.exe")
  file(COPY "${SOURCE_DIR}/art/icon.ico" DESTINATION "${stage}")
  execute_process(COMMAND "${MAKENSIS}" -V2 -WX -INPUTCHARSET UTF8 -DVERSION=${VERSION} -DARCH=${ARCH}
                          "-DSTAGE=${stage}" "-DTEXTS=${SOURCE_DIR}/app/resource_texts.h" "-DOUTFILE=${installer}"
                          "${SOURCE_DIR}/packaging/windows/installer.nsi"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not make ${installer}")
  endif()
  message(STATUS "made ${installer}")
endif()
file(REMOVE_RECURSE "${stage}")

# The checksums of the release files there are, each once.
set(sums "")
foreach(file "${name}.zip" "${name}-setup.exe")
  if(EXISTS "${OUT_DIR}/${file}")
    file(SHA256 "${OUT_DIR}/${file}" sum)
    string(APPEND sums "${sum}  ${file}\n")
  endif()
endforeach()
# Named for the platform: the release files of every build lie side by side.
file(REMOVE "${OUT_DIR}/SHA256SUMS")
file(WRITE "${OUT_DIR}/SHA256SUMS-${ARCH}" "${sums}")
