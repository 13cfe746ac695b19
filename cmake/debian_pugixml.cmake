# pugixml for a Windows build, from Debian's source package (`apt-get source
# pugixml`, which ./build.sh windows fetches; TC_PUGIXML_SOURCE names its
# unpacked folder): its one source compiled as a static library, with the
# package's default configuration (src/pugiconfig.hpp as shipped).
# Target: tc_pugixml.
set(TC_PUGIXML_SOURCE "" CACHE PATH "pugixml's unpacked Debian source (apt-get source pugixml)")
if(NOT EXISTS ${TC_PUGIXML_SOURCE}/src/pugixml.cpp OR NOT EXISTS ${TC_PUGIXML_SOURCE}/debian/rules)
  message(FATAL_ERROR "the Windows build of the Office stand-ins needs pugixml's Debian source: set "
                      "TC_PUGIXML_SOURCE to the folder that `apt-get source pugixml` unpacked (./build.sh windows does)")
endif()
if(TARGET tc_pugixml)
  return()
endif()
add_library(tc_pugixml STATIC ${TC_PUGIXML_SOURCE}/src/pugixml.cpp)
target_include_directories(tc_pugixml SYSTEM PUBLIC ${TC_PUGIXML_SOURCE}/src)
# Third-party code: compiled as it is, without the project's warnings.
target_compile_options(tc_pugixml PRIVATE -w)
