// The root task's targets and their class names, asked alike by every
// workflow handler that sorts its targets.
#include "workflow_targets.h"

#include <epm/epm.h>
#include <tc/tc.h>

#include "tc_log.h"

// Both functions query the platform step by step, report each failure under the caller's unit and
// line, and go on with whatever tag the failed step left. Outputs are reset first, so a caller
// sees a count of 0 or an empty name after a failure.
int ask_workflow_targets(tag_t task, int *count, tag_t **targets, const workflow_target_calls &calls, const char *unit,
                         int line) {
    tag_t root_task = NULLTAG;
    report_itk_failure(EPM_ask_root_task(task, &root_task), calls.root_task, unit, line);
    *count = 0;
    *targets = nullptr;
    int ifail = EPM_ask_attachments(root_task, EPM_target_attachment, count, targets);
    report_itk_failure(ifail, calls.attachments, unit, line);
    if (ifail != ITK_ok) *count = 0;
    return ifail;
}

int ask_target_class_name(tag_t target, char class_name[TCTYPE_class_name_size_c + 1], const char *type_call_text,
                          class_after_failed_type after_failed_type, const char *unit, int line) {
    class_name[0] = '\0';
    tag_t type_tag = NULLTAG;
    int ifail = TCTYPE_ask_object_type(target, &type_tag);
    report_itk_failure(ifail, type_call_text, unit, line);
    if (ifail != ITK_ok && after_failed_type == CLASS_NOT_ASKED) return ifail;
    // With CLASS_ASKED_ALL_THE_SAME a failed type query still comes here, normally with NULLTAG,
    // and the status returned is then this call's and no longer the type query's.
    ifail = TCTYPE_ask_class_name(type_tag, class_name);
    report_itk_failure(ifail, " ifail = TCTYPE_ask_class_name(type_tag, type_class)\n", unit, line);
    if (ifail != ITK_ok) class_name[0] = '\0';
    return ifail;
}
