# Compiler settings shared by every target, and the two kinds of target the
# project has: extension code (GBK literals, platform headers only) and
# host-side code (substitutes, tcsim, tests of the substitutes).

# The compilers' options only: a Windows build also compiles version
# resources, with windres, which takes none of them.
set(TC_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wno-unused-parameter)
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${TC_WARNINGS}>")
# Sources are UTF-8 whatever the locale the build runs in.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-finput-charset=UTF-8>)

# A Windows build links the compiler's own runtime (libgcc, libstdc++,
# winpthread) into each DLL and program: a site copies one file, and a test
# runs under Wine without the cross compiler's DLLs beside it.
if(WIN32)
  add_link_options(-static)
endif()

# The sanitizer build compiles at -O1, the level AddressSanitizer's
# documentation suggests for its checks, with -g1: line tables and function
# names, from which a sanitizer's report names every frame, inlined ones too,
# with its file and line as under -g (no local variables for a debugger).
# Together they halve the build's compile time; every check stays. The last
# -O and -g win over the build type's -O2 -g; its -DNDEBUG stays.
if(TC_SANITIZE)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-O1> $<$<COMPILE_LANGUAGE:C,CXX>:-g1>)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Coverage-guided fuzzing (tests/fuzz): every library a harness links is
# instrumented for the fuzzer's coverage feedback and checked by the
# sanitizers; only the harnesses themselves take in the fuzzer's main.
if(TC_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TC_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Extension code and its tests keep Chinese literals in the server's code page.
# clang knows no execution charset but UTF-8 and keeps a literal's bytes as the
# file holds them, so under clang the target compiles GBK copies of its sources
# and of the headers beside them (cmake/gbk_copy.cmake).
function(tc_gbk_literals target)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-fexec-charset=GBK>)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(mirror ${CMAKE_CURRENT_BINARY_DIR}/${target}.gbk)
  set(originals)
  foreach(source IN LISTS sources)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_filename_component(folder ${source} DIRECTORY)
    file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h ${folder}/*.hpp)
    list(APPEND originals ${source} ${headers})
  endforeach()
  list(REMOVE_DUPLICATES originals)
  set(copies)
  foreach(original IN LISTS originals)
    # The copies keep their folders' layout, so a quoted include still finds
    # the copy beside it first.
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${original})
    set(copy ${mirror}/${relative})
    add_custom_command(OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -DIN=${original} -DOUT=${copy} -P ${PROJECT_SOURCE_DIR}/cmake/gbk_copy.cmake
      DEPENDS ${original} ${PROJECT_SOURCE_DIR}/cmake/gbk_copy.cmake VERBATIM)
    list(APPEND copies ${copy})
  endforeach()
  set_target_properties(${target} PROPERTIES SOURCES "${copies}")
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source_dir})
  target_include_directories(${target} BEFORE PUBLIC ${mirror}/${relative})
  target_compile_options(${target} PRIVATE -Wno-invalid-source-encoding)
endfunction()

# A deliverable exports only what the platform calls by name; everything else
# (the core it links in statically) stays private to the library, so two
# deliverables loaded into one process never see each other's symbols.
#
# On Windows the server loads a deliverable by its own name (bqxe_itk.dll,
# libwv.dll), and a test checks its export and import tables.
function(tc_deliverable target output_name)
  if(WIN32)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${target} PREFIX "")
    add_test(NAME dll_tables_${target}
      COMMAND ${CMAKE_COMMAND} -DDELIVERABLE=${target} -DFILE=$<TARGET_FILE:${target}> -DOBJDUMP=${TC_OBJDUMP}
              -P ${PROJECT_SOURCE_DIR}/cmake/check_dll_tables.cmake)
    add_test(NAME dll_version_${target}
      COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}> -DOBJDUMP=${TC_OBJDUMP}
              -DVERSION_FILE=${PROJECT_SOURCE_DIR}/VERSION -P ${PROJECT_SOURCE_DIR}/cmake/check_dll_version.cmake)
  else()
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name} PREFIX "lib")
  endif()
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
  tc_gbk_literals(${target})
  if(WIN32)
    tc_version_resource(${target})
  endif()
endfunction()

# A Windows deliverable's version resource: deliverables/NAME/NAME.rc, which
# names the DLL and includes deliverables/version_resource.rc; its
# numbers from the VERSION file (tc_version.h, made at configure time). It
# adds resources to the DLL, no export.
function(tc_version_resource target)
  set(rc ${PROJECT_SOURCE_DIR}/deliverables/${target}/${target}.rc)
  if(NOT EXISTS ${rc})
    message(FATAL_ERROR "${target}: no version resource ${rc}")
  endif()
  set(header_dir ${PROJECT_BINARY_DIR}/version)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tc_version.h.in ${header_dir}/tc_version.h @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY INCLUDE_DIRECTORIES ${header_dir})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${header_dir}/tc_version.h
               ${PROJECT_SOURCE_DIR}/deliverables/version_resource.rc)
endfunction()
