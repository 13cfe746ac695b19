// The last two steps of every stamping worker, written once for the sign-off
// dataset stamping and the PDF stamping: the outside program that stamps the
// exported copy, and the replacement sequence that puts the copy into the
// dataset in place of its old file, each caller with its own call texts,
// report form and unit.
#ifndef SIGNOFF_STAMPED_COPY_H
#define SIGNOFF_STAMPED_COPY_H

#include <tc/tc.h>

// Prints the command on one line, starts argv[0] directly with the rest as
// its arguments (the list ends with NULL) and waits for it. Its exit status
// is not examined; a program that did not start gets a line saying so.
void run_stamping_program(const char *const argv[]);

// How one caller's failure reports name the calls of the sequence.
struct replacement_call_texts {
    const char *import_file;
    const char *set_original_name;
    const char *close_file;
    const char *save_new_file;
    const char *release_new_file;
    const char *lock_dataset;
    const char *remove_old_file;
    const char *add_new_file;
    const char *save_dataset;
    const char *release_dataset;
};

enum replacement_report_form {
    TWO_LINE_REPORT,   // return_itk_failure: console and system log
    FOUR_LINE_REPORT,  // report_itk_failure: console only
};

struct replacement_reports {
    const replacement_call_texts *call_texts;
    replacement_report_form form;
    const char *unit;
    int line;  // the caller's, so that unit and line point into one file
};

// Imports `temp_file` under `new_file_name`, gives it `origin_file_name`,
// and swaps it for `ref_object` under `ref_name` in `spec_dataset_rev`,
// stopping at the first failing step with its report. Returns ITK_ok or the
// failing status. Until the dataset revision is saved the stored dataset
// keeps its old file; a failed step leaves no lock behind, except on the
// object whose release was the step that failed.
int replace_dataset_file(tag_t spec_dataset_rev, const char *ref_name, tag_t ref_object, const char *temp_file,
                         const char *new_file_name, const char *origin_file_name, const replacement_reports &reports);

#endif
