# SQLite for a Windows build, from Debian's source package (`apt-get source
# sqlite3`, which ./build.sh windows fetches; TC_SQLITE_SOURCE names its
# unpacked folder). The package holds SQLite's sources, not the single-file
# amalgamation: its own build makes that with the build machine's compiler
# and tclsh, once, at configure time. The amalgamation is compiled with the
# options of Debian's libsqlite3, so the Windows substitute meets the same
# SQLite as the Linux one. Target: SQLite::SQLite3, a static library.
set(TC_SQLITE_SOURCE "" CACHE PATH "SQLite's unpacked Debian source (apt-get source sqlite3)")
if(NOT EXISTS ${TC_SQLITE_SOURCE}/configure OR NOT EXISTS ${TC_SQLITE_SOURCE}/debian/rules)
  message(FATAL_ERROR "the Windows build needs SQLite's Debian source: set TC_SQLITE_SOURCE to the folder "
                      "that `apt-get source sqlite3` unpacked (./build.sh windows does)")
endif()

# Made again when the source is another (its folder is named by version).
set(amalgamation ${CMAKE_BINARY_DIR}/_deps/sqlite3-amalgamation)
set(made_from "")
if(EXISTS ${amalgamation}/made-from)
  file(READ ${amalgamation}/made-from made_from)
endif()
if(NOT EXISTS ${amalgamation}/sqlite3.c OR NOT made_from STREQUAL TC_SQLITE_SOURCE)
  find_program(TC_TCLSH NAMES tclsh tclsh8.6 REQUIRED)
  find_program(TC_MAKE make REQUIRED)
  file(MAKE_DIRECTORY ${amalgamation})
  message(STATUS "making SQLite's amalgamation from ${TC_SQLITE_SOURCE}")
  # The generators run on the build machine: configure without the cross
  # compiler's variables finds its own compiler.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CFLAGS
                          ${TC_SQLITE_SOURCE}/configure --disable-tcl TCLSH_CMD=${TC_TCLSH}
                  WORKING_DIRECTORY ${amalgamation} OUTPUT_FILE configure.log ERROR_FILE configure.log
                  RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND ${TC_MAKE} sqlite3.c WORKING_DIRECTORY ${amalgamation}
                    OUTPUT_FILE make.log ERROR_FILE make.log RESULT_VARIABLE failed)
  endif()
  if(failed)
    file(REMOVE ${amalgamation}/sqlite3.c)
    message(FATAL_ERROR "could not make SQLite's amalgamation; see the logs in ${amalgamation}")
  endif()
  file(WRITE ${amalgamation}/made-from "${TC_SQLITE_SOURCE}")
endif()

add_library(tc_sqlite3 STATIC ${amalgamation}/sqlite3.c)
target_include_directories(tc_sqlite3 SYSTEM PUBLIC ${amalgamation})
# Debian's libsqlite3 options (debian/rules) that change what SQL means or
# what the library offers; extension loading stays out of a test build.
target_compile_definitions(tc_sqlite3 PRIVATE
  SQLITE_SECURE_DELETE SQLITE_ENABLE_COLUMN_METADATA SQLITE_ENABLE_FTS3 SQLITE_ENABLE_FTS3_PARENTHESIS
  SQLITE_ENABLE_RTREE=1 SQLITE_SOUNDEX=1 SQLITE_ENABLE_UNLOCK_NOTIFY SQLITE_OMIT_LOOKASIDE=1
  SQLITE_ENABLE_DBSTAT_VTAB SQLITE_ALLOW_ROWID_IN_VIEW SQLITE_ENABLE_UPDATE_DELETE_LIMIT=1
  SQLITE_ENABLE_JSON1 SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_THREADSAFE=1 SQLITE_USE_URI=1
  SQLITE_MAX_SCHEMA_RETRY=25 SQLITE_ENABLE_PREUPDATE_HOOK SQLITE_ENABLE_SESSION SQLITE_ENABLE_STMTVTAB
  SQLITE_MAX_VARIABLE_NUMBER=250000 SQLITE_OMIT_LOAD_EXTENSION)
# Third-party code: compiled as it is, without the project's warnings.
target_compile_options(tc_sqlite3 PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS tc_sqlite3)
