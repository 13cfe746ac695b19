# The Oracle client of a Windows server is the vendor's oci.dll. The
# deliverables link against it through an import library made at configure
# time from the functions that include/oci.h declares, so they import those
# functions from oci.dll as they would with the vendor's own import library.
# The target keeps the substitute's name, so the code that links it is the
# same on both platforms.
set(header ${CMAKE_CURRENT_SOURCE_DIR}/include/oci.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
file(READ ${header} declarations)
string(REGEX MATCHALL "OCI_API sword OCI[A-Za-z0-9]+\\(" calls "${declarations}")
set(definitions "LIBRARY oci.dll\nEXPORTS\n")
foreach(call IN LISTS calls)
  string(REGEX REPLACE "OCI_API sword (OCI[A-Za-z0-9]+)\\(" "\\1" name "${call}")
  string(APPEND definitions "  ${name}\n")
endforeach()
set(def ${CMAKE_CURRENT_BINARY_DIR}/oci.def)
set(implib ${CMAKE_CURRENT_BINARY_DIR}/liboci.dll.a)
file(WRITE ${def} "${definitions}")
execute_process(COMMAND ${CMAKE_DLLTOOL} -d ${def} -l ${implib} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${CMAKE_DLLTOOL} could not make the import library of oci.dll")
endif()

add_library(ociclient INTERFACE)
target_include_directories(ociclient INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(ociclient INTERFACE ${implib})
