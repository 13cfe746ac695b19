# cmake -DFILE=name.dll -DOBJDUMP=objdump -DVERSION_FILE=VERSION -P check_dll_version.cmake
#
# A deliverable's version resource names the version the VERSION file holds:
# in its fixed part (what Windows compares) and in its FileVersion and
# ProductVersion texts (what the file's properties show).
file(STRINGS ${VERSION_FILE} version LIMIT_COUNT 1)
execute_process(COMMAND ${OBJDUMP} -s -j .rsrc ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed OR NOT dump MATCHES "Contents of section .rsrc")
  message(FATAL_ERROR "${FILE} has no resource section")
endif()
# The section's bytes as one hexadecimal text: each line is an address, four
# words of four bytes and their characters.
string(REGEX MATCHALL "\n [0-9a-f]+ [^\n]*" lines "${dump}")
set(bytes "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\n [0-9a-f]+ " "" words "${line}")
  # The words fill 35 columns (fewer on the last line, padded with blanks).
  string(SUBSTRING "${words}" 0 35 words)
  string(REPLACE " " "" words "${words}")
  string(APPEND bytes "${words}")
endforeach()

# Little-endian 32-bit words and UTF-16 texts, as hexadecimal.
function(le32 value out)
  math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" value "${value}")
  string(LENGTH "${value}" length)
  while(length LESS 8)
    string(PREPEND value "0")
    math(EXPR length "${length} + 1")
  endwhile()
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" value "${value}")
  string(TOLOWER "${value}" value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
function(utf16 text out)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\100" hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" numbers "${version}")
math(EXPR high "(${CMAKE_MATCH_1} << 16) | ${CMAKE_MATCH_2}")
math(EXPR low "${CMAKE_MATCH_3} << 16")
le32(${high} high)
le32(${low} low)
# VS_FIXEDFILEINFO: signature, structure version, file version, product version.
if(NOT bytes MATCHES "bd04effe00000100${high}${low}${high}${low}")
  message(FATAL_ERROR "${FILE}: the fixed version numbers are not ${version}")
endif()
utf16("${version}" value)
foreach(key FileVersion ProductVersion)
  utf16("${key}" name)
  # The key, its terminator, padding to four bytes, the value, its terminator.
  if(NOT bytes MATCHES "${name}0000(0000)?${value}0000")
    message(FATAL_ERROR "${FILE}: its ${key} is not ${version}")
  endif()
endforeach()
message(STATUS "${FILE} is version ${version}")
