# Compiler settings shared by every target, and the two kinds of target the
# project has: extension code (GBK literals, platform headers only) and
# host-side code (substitutes, tcsim, tests of the substitutes).

set(TC_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wno-unused-parameter)
add_compile_options(${TC_WARNINGS})

if(TC_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Extension code and its tests keep Chinese literals in the server's code page.
function(tc_gbk_literals target)
  target_compile_options(${target} PRIVATE -fexec-charset=GBK)
endfunction()

# A deliverable exports only what the platform calls by name; everything else
# (the core it links in statically) stays private to the library, so two
# deliverables loaded into one process never see each other's symbols.
function(tc_deliverable target output_name)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output_name}
    PREFIX "lib"
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
  tc_gbk_literals(${target})
endfunction()
