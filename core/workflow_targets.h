// What the workflow handlers ask of the workflow before they sort its
// targets: the root task's target attachments, and the class name of each
// target's type. Every failure is reported under the caller's unit and
// line, with the call texts its site knows the report by.
#ifndef CORE_WORKFLOW_TARGETS_H
#define CORE_WORKFLOW_TARGETS_H

#include <tccore/tctype.h>
#include <unidefs.h>

// The call texts of the two queries behind the targets.
struct workflow_target_calls {
    const char *root_task;
    const char *attachments;
};

// The target attachments of the root task of the workflow that `task` runs
// in, caller-owned (MEM_free). Without the root task the attachments are
// asked of none, which fails and is reported too; after a failed
// attachments query the count is 0. Returns that query's status.
int ask_workflow_targets(tag_t task, int *count, tag_t **targets, const workflow_target_calls &calls, const char *unit,
                         int line);

// Whether the class name is still asked of the type a failed type query left
// (none), which fails and is reported in its turn; the handlers whose sites
// know that second report keep it.
enum class_after_failed_type { CLASS_NOT_ASKED, CLASS_ASKED_ALL_THE_SAME };

// The class name of the target's type, empty when it cannot be asked.
// Returns the status of the last query made.
int ask_target_class_name(tag_t target, char class_name[TCTYPE_class_name_size_c + 1], const char *type_call_text,
                          class_after_failed_type after_failed_type, const char *unit, int line);

#endif
