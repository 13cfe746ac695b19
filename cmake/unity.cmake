# The unity build (TC_UNITY, which ./build.sh turns on for the sanitizer
# build only): each target's sources are compiled in batches of up to eight,
# one compiler run per batch, so the headers they share are read and their
# inline code compiled once per batch instead of once per file. The build
# trees that make the packages, and the Windows one, compile file by file.
#
# A batch is one translation unit, so two of its files cannot each define a
# name of their own with internal linkage (an anonymous namespace or
# static). A file that does so under a name another file of its target also
# uses is compiled on its own (SKIP_UNITY_BUILD_INCLUSION), and a target
# where most files do (a UNIT constant in each) compiles file by file.
# A new clash shows as a redefinition error in a Unity/unity_N_cxx.cxx file
# of build-sanitize; name the file here.
set_target_properties(tc_core tc_dn tc_erp tc_signoff PROPERTIES UNITY_BUILD OFF)

# tc_unity_alone(FOLDER FILE...): the files, of a target declared in FOLDER,
# each compiled on its own.
function(tc_unity_alone folder)
  set(files)
  foreach(file IN LISTS ARGN)
    list(APPEND files ${PROJECT_SOURCE_DIR}/${folder}/${file})
  endforeach()
  set_source_files_properties(${files} DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

tc_unity_alone(platform/oci src/statement.cpp)
tc_unity_alone(tools/tcsim site/staging_rows.cpp sweep_table.cpp sweep_parts.cpp sweep_reports.cpp)
tc_unity_alone(tests/site_dn test_services.cpp)
tc_unity_alone(tests/erp test_bom_collectors.cpp test_transfer_run.cpp test_wv_transfer.cpp)
tc_unity_alone(tests/platform/oci test_names_file.cpp test_oci_programs.cpp)
tc_unity_alone(tests/scenarios test_output_folder.cpp test_structures.cpp test_site_properties.cpp)
tc_unity_alone(tests/signoff test_signoff_form.cpp)
tc_unity_alone(tests/stampers test_office.cpp)
