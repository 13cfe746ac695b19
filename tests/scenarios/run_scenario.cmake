# Runs one scenario through tcsim and compares what it wrote with the
# expected files beside it. Line numbers in failure reports are masked: they
# belong to the source, not to the behaviour. So do the run's folder, which
# the stamping handlers' lines name (masked as OUT), the separator Windows
# puts after the run's TEMP folder (OUT/temp\, masked as OUT/temp/; the
# temp_path_tests check it), and the clock, which names the sign data file
# (ITEM-TIME.dat).
#
#   cmake [-DEMULATOR=...] -DTCSIM=... -DSCENARIO=... -DNAME=... -DEXPECTED=DIR/NAME -P run_scenario.cmake
#
# EMULATOR runs a tcsim built for another system (Wine for Windows' tcsim.exe).
# EXPECTED/NAME.console.txt and NAME.syslog.txt are compared when present, and
# so is every file under EXPECTED/NAME.datasets/, byte for byte, with the one
# of the same name under the run's datasets/ (a stamped document, say).
# The run's folder is made with mktemp, so test runs side by side never share
# one; it is removed when the outputs are as expected and kept otherwise.

execute_process(COMMAND mktemp -d --tmpdir ${NAME}-XXXXXX OUTPUT_VARIABLE OUT OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${EMULATOR} ${TCSIM} run ${SCENARIO} --out ${OUT} --trace
                RESULT_VARIABLE rc OUTPUT_VARIABLE summary ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tcsim exited with ${rc}; outputs kept in ${OUT}\n${summary}${errors}")
endif()

function(masked path out)
  file(READ ${path} text)
  string(REGEX REPLACE "line \\[[0-9]+\\]" "line [#]" text "${text}")
  string(REGEX REPLACE "LINE: [0-9]+" "LINE: #" text "${text}")
  string(REPLACE "${OUT}" "OUT" text "${text}")
  string(REPLACE "OUT/temp\\" "OUT/temp/" text "${text}")
  string(REGEX REPLACE "-[0-9]+-[0-9]+-[0-9]+-[0-9]+-[0-9]+-[0-9]+\\.dat" "-TIME.dat" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

foreach(part console syslog)
  set(expected_file ${EXPECTED}.${part}.txt)
  if(EXISTS ${expected_file})
    masked(${expected_file} want)
    masked(${OUT}/${part}.txt got)
    if(NOT want STREQUAL got)
      file(WRITE ${OUT}/${part}.masked.txt "${got}")
      execute_process(COMMAND diff -u ${expected_file} ${OUT}/${part}.masked.txt OUTPUT_VARIABLE delta)
      message(FATAL_ERROR "${part}.txt differs from ${expected_file} (outputs kept in ${OUT}):\n${delta}")
    endif()
  endif()
endforeach()
if(IS_DIRECTORY ${EXPECTED}.datasets)
  file(GLOB_RECURSE documents RELATIVE ${EXPECTED}.datasets ${EXPECTED}.datasets/*)
  foreach(document ${documents})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED}.datasets/${document}
                            ${OUT}/datasets/${document} RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      message(FATAL_ERROR "datasets/${document} differs from ${EXPECTED}.datasets/${document} (outputs kept in ${OUT})")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE ${OUT})
