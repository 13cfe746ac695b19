// A deliverable that writes one property, built twice with two values of
// it: the same scenario run with one build and then the other is a changed
// library, which the comparison with a baseline must tell as that one
// property written differently.
#include <epm/epm.h>
#include <tc/tc.h>
#include <tccore/aom.h>
#include <tccore/aom_prop.h>
#include <tccore/custom.h>

#include "exports.h"

namespace {

int writes_the_description(EPM_action_message_t message) {
    tag_t root = NULLTAG, *targets = nullptr;
    int count = 0;
    int status = EPM_ask_root_task(message.task, &root);
    if (status == ITK_ok) status = EPM_ask_attachments(root, EPM_target_attachment, &count, &targets);
    for (int i = 0; status == ITK_ok && i < count; ++i) {
        status = AOM_lock(targets[i]);
        if (status == ITK_ok) status = AOM_set_value_string(targets[i], "object_desc", PROBE_DESCRIPTION);
        if (status == ITK_ok) status = AOM_save(targets[i]);
        AOM_unlock(targets[i]);
    }
    MEM_free(targets);
    return status;
}

int register_handlers(int *decision, va_list) {
    *decision = ALL_CUSTOMIZATIONS;
    return EPM_register_action_handler("probe-writes-the-description", "", writes_the_description);
}

}  // namespace

DELIVERABLE_EXPORT int baseline_probe_register_callbacks() {
    return CUSTOM_register_exit("baseline_probe", "USER_gs_shell_init_module", register_handlers);
}
