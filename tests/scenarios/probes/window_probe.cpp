// A deliverable that leaves a BOM window open, for the check that a window
// left open fails its step: a run of the real libraries never leaves one.
#include <bom/bom.h>
#include <epm/epm.h>
#include <tc/tc.h>
#include <tccore/custom.h>

#include "exports.h"

namespace {

int opens_a_window(EPM_action_message_t) {
    tag_t window = NULLTAG;
    return BOM_create_window(&window);
}

int register_handlers(int *decision, va_list) {
    *decision = ALL_CUSTOMIZATIONS;
    return EPM_register_action_handler("probe-opens-a-window", "", opens_a_window);
}

}  // namespace

DELIVERABLE_EXPORT int window_probe_register_callbacks() {
    return CUSTOM_register_exit("window_probe", "USER_gs_shell_init_module", register_handlers);
}
