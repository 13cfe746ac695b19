# Runs a command with a scratch folder of its own: made with mktemp, so two
# test runs side by side never share one; removed when the command succeeds,
# kept (and named) when it fails.
#
#   cmake -DNAME=... -DCOMMAND="tcsim;sweep;X.json;--out;@SCRATCH@/out" -P run_in_scratch.cmake
#
# Every @SCRATCH@ in COMMAND stands for the folder.
execute_process(COMMAND mktemp -d --tmpdir ${NAME}-XXXXXX OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "cannot make a scratch folder")
endif()
string(REPLACE "@SCRATCH@" "${scratch}" command "${COMMAND}")
execute_process(COMMAND ${command} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exited with ${rc}; its folder is kept: ${scratch}")
endif()
file(REMOVE_RECURSE ${scratch})
