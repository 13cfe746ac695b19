# jsoncpp for a Windows build, from Debian's source package (`apt-get source
# libjsoncpp`, which ./build.sh windows fetches; TC_JSONCPP_SOURCE names its
# unpacked folder). Its three sources are compiled as a static library, so
# tcsim carries jsoncpp inside as it carries the C++ runtime.
# Target: JsonCpp::JsonCpp.
set(TC_JSONCPP_SOURCE "" CACHE PATH "jsoncpp's unpacked Debian source (apt-get source libjsoncpp)")
set(lib_json ${TC_JSONCPP_SOURCE}/src/lib_json)
if(NOT EXISTS ${lib_json}/json_value.cpp OR NOT EXISTS ${TC_JSONCPP_SOURCE}/debian/rules)
  message(FATAL_ERROR "the Windows build of tcsim needs jsoncpp's Debian source: set TC_JSONCPP_SOURCE to the "
                      "folder that `apt-get source libjsoncpp` unpacked (./build.sh windows does)")
endif()

add_library(tc_jsoncpp STATIC ${lib_json}/json_reader.cpp ${lib_json}/json_value.cpp ${lib_json}/json_writer.cpp)
target_include_directories(tc_jsoncpp SYSTEM PUBLIC ${TC_JSONCPP_SOURCE}/include)
target_include_directories(tc_jsoncpp PRIVATE ${lib_json})
# Third-party code: compiled as it is, without the project's warnings.
target_compile_options(tc_jsoncpp PRIVATE -w)
add_library(JsonCpp::JsonCpp ALIAS tc_jsoncpp)
