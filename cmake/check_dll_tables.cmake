# cmake -DDELIVERABLE=name -DFILE=name.dll -DOBJDUMP=objdump -P check_dll_tables.cmake
#
# A deliverable's export table holds exactly what the server calls by name:
# its entry and its exits. Anything more (a function of the core, of the C++
# runtime linked into it) could clash with another library in the server.
# Its import table names only the platform's libraries and the system's, so
# that a site copies the one file.
cmake_policy(SET CMP0057 NEW)
set(exits_bqxe_itk USERSERVICE_custom_register_methods USERSERVICE_custom_register_handlers)
set(exits_libwv USERSERVICE_custom_register_methods USERSERVICE_custom_register_handlers)
set(exits_dn_itk USERSERVICE_custom_register_methods USERSERVICE_custom_register_handlers
                 USERSERVICE_custom_register_runtime_methods)
if(NOT DEFINED exits_${DELIVERABLE})
  message(FATAL_ERROR "${DELIVERABLE}: no exits are known for this deliverable; add them here")
endif()
set(expected ${DELIVERABLE}_register_callbacks ${exits_${DELIVERABLE}})
list(SORT expected)
# The server (here its substitute), the Oracle client, and Windows itself.
set(platform_libraries libtcserver.dll oci.dll KERNEL32.dll msvcrt.dll)

execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE tables RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${FILE}")
endif()

# The export name pointer table: lines "\t[ n] name" after its heading.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(.*)" names "${tables}")
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" entries "${CMAKE_MATCH_1}")
set(exported)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\t\\[ *[0-9]+\\] " "" name "${entry}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "${FILE} exports\n  ${exported}\nbut the server calls by name\n  ${expected}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${tables}")
set(imported)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^DLL Name: " "" library "${line}")
  list(APPEND imported ${library})
  if(NOT library IN_LIST platform_libraries)
    message(FATAL_ERROR "${FILE} imports ${library}, which a site would have to copy with it")
  endif()
endforeach()
message(STATUS "${FILE} exports exactly ${exported} and imports ${imported}")
