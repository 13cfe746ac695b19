# cmake -DIN=source -DOUT=copy -P gbk_copy.cmake
#
# Writes the GBK copy of a UTF-8 source file that clang compiles in its place
# (tc_gbk_literals). A "#line" at the top keeps diagnostics, debug information
# and sanitizer reports pointing at the source itself.
get_filename_component(folder ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND iconv -f UTF-8 -t GBK ${IN} OUTPUT_VARIABLE gbk RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${IN}: not UTF-8, or holds a character GBK lacks")
endif()
# A GBK character's second byte can be 0x5C: a "\" that would start an escape
# in a literal or join the next line to a comment.
file(READ ${IN} utf8)
string(REPLACE "\\" "" utf8_stripped "${utf8}")
string(REPLACE "\\" "" gbk_stripped "${gbk}")
string(LENGTH "${utf8}" utf8_length)
string(LENGTH "${utf8_stripped}" utf8_rest)
string(LENGTH "${gbk}" gbk_length)
string(LENGTH "${gbk_stripped}" gbk_rest)
math(EXPR utf8_backslashes "${utf8_length} - ${utf8_rest}")
math(EXPR gbk_backslashes "${gbk_length} - ${gbk_rest}")
if(NOT utf8_backslashes EQUAL gbk_backslashes)
  message(FATAL_ERROR "${IN}: a character whose GBK form holds the byte of \"\\\"; write it as an escape")
endif()
file(WRITE ${OUT}.new "#line 1 \"${IN}\"\n${gbk}")
file(RENAME ${OUT}.new ${OUT})
