# cmake -DTCSIM=tcsim -DVERSION_FILE=VERSION [-DEMULATOR=wine] -P check_version.cmake
#
# `tcsim --version` names the version the VERSION file holds, and nothing
# else: a build that kept an old number would show it here.
file(STRINGS ${VERSION_FILE} version LIMIT_COUNT 1)
execute_process(COMMAND ${EMULATOR} ${TCSIM} --version
                OUTPUT_VARIABLE shown ERROR_VARIABLE errors RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "tcsim --version failed (${failed}): ${errors}")
endif()
string(REPLACE "\r\n" "\n" shown "${shown}")
if(NOT shown STREQUAL "tcsim ${version}\n")
  message(FATAL_ERROR "tcsim --version printed\n  ${shown}\nbut VERSION holds\n  ${version}")
endif()
execute_process(COMMAND ${EMULATOR} ${TCSIM} --help OUTPUT_VARIABLE usage RESULT_VARIABLE failed)
if(failed OR NOT usage MATCHES "\n  tcsim --version\n")
  message(FATAL_ERROR "tcsim --help does not list --version")
endif()
message(STATUS "tcsim ${version}")
