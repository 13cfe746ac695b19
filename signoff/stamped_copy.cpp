// The stamping program and the file replacement sequence of the stamping
// workers. The new file is imported and saved before the dataset revision is
// touched, and the revision is saved only with the new file attached, so
// whatever step fails, the stored dataset holds either its old file or the
// new one, never none. Reports go out under the caller's unit, line and call
// texts.
#include "stamped_copy.h"

#include <cstdio>
#include <string>

#include <ae/ae.h>
#include <proc/process.h>
#include <sa/imanfile.h>
#include <ss/ss_const.h>
#include <tccore/aom.h>

#include "tc_log.h"

// The program stamps the exported copy in place; whether it started or not,
// the worker goes on with whatever the copy now holds. The command is on the
// console before the program runs, so that a program that hangs shows what
// the server is waiting for.
void run_stamping_program(const char *const argv[]) {
    std::string command;
    for (const char *const *arg = argv; *arg; ++arg) command += (command.empty() ? "" : " ") + std::string(*arg);
    std::printf("\n%s\n", command.c_str());
    std::fflush(stdout);
    int exit_code = 0;
    proc_status status = proc_run_and_wait(argv, &exit_code);
    if (status != PROC_OK) std::printf("\n%s was not run: %s\n", argv[0], proc_status_text(status));
}

// The caller's form of report for a failed step; the sequence stops either way.
static int reported(const replacement_reports &reports, int status, const char *call_text) {
    if (reports.form == TWO_LINE_REPORT) return return_itk_failure(status, call_text, reports.unit, reports.line);
    report_itk_failure(status, call_text, reports.unit, reports.line);
    return status;
}

// A failed step may leave an object locked: release it, dropping what was
// not saved, and hand the failure on.
static int released(tag_t object, int status) {
    AOM_refresh(object, false);
    return status;
}

int replace_dataset_file(tag_t spec_dataset_rev, const char *ref_name, tag_t ref_object, const char *temp_file,
                         const char *new_file_name, const char *origin_file_name, const replacement_reports &reports) {
    const replacement_call_texts &text = *reports.call_texts;
    tag_t new_file_tag = NULLTAG;
    IMF_file_t file_descriptor = nullptr;
    int ifail = IMF_import_file(temp_file, new_file_name, SS_BINARY, &new_file_tag, &file_descriptor);
    if (ifail != ITK_ok) return reported(reports, ifail, text.import_file);
    ifail = IMF_set_original_file_name(new_file_tag, origin_file_name);
    if (ifail != ITK_ok) return released(new_file_tag, reported(reports, ifail, text.set_original_name));
    ifail = IMF_close_file(file_descriptor);
    if (ifail != ITK_ok) return released(new_file_tag, reported(reports, ifail, text.close_file));
    ifail = AOM_save(new_file_tag);
    if (ifail != ITK_ok) return released(new_file_tag, reported(reports, ifail, text.save_new_file));
    ifail = AOM_refresh(new_file_tag, false);
    if (ifail != ITK_ok) return reported(reports, ifail, text.release_new_file);

    ifail = AOM_lock(spec_dataset_rev);
    if (ifail != ITK_ok) return reported(reports, ifail, text.lock_dataset);
    ifail = AE_remove_dataset_named_ref_by_tag(spec_dataset_rev, ref_name, ref_object);
    if (ifail != ITK_ok) return released(spec_dataset_rev, reported(reports, ifail, text.remove_old_file));
    ifail = AE_add_dataset_named_ref(spec_dataset_rev, ref_name, AE_PART_OF, new_file_tag);
    if (ifail != ITK_ok) return released(spec_dataset_rev, reported(reports, ifail, text.add_new_file));
    ifail = AOM_save(spec_dataset_rev);
    if (ifail != ITK_ok) return released(spec_dataset_rev, reported(reports, ifail, text.save_dataset));
    ifail = AOM_refresh(spec_dataset_rev, false);
    if (ifail != ITK_ok) return reported(reports, ifail, text.release_dataset);
    return ITK_ok;
}
