# Runs one scenario through tcsim and compares what it wrote with the
# expected files beside it. Line numbers in failure reports are masked: they
# belong to the source, not to the behaviour.
#
#   cmake [-DEMULATOR=...] -DTCSIM=... -DSCENARIO=... -DNAME=... -DEXPECTED=DIR/NAME -P run_scenario.cmake
#
# EMULATOR runs a tcsim built for another system (Wine for Windows' tcsim.exe).
# EXPECTED/NAME.console.txt and NAME.syslog.txt are compared when present.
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
file(REMOVE_RECURSE ${OUT})
