// A deliverable for testing the sweep itself, with faults planted on
// purpose: each handler mishandles one failure of the server the way a
// careless library would, so that the sweep has something to find. The
// object a handler works on is passed to it as its task.
#include <bom/bom.h>
#include <tc/emh.h>
#include <tc/tc.h>
#include <tccore/aom.h>
#include <tccore/custom.h>
#include <tccore/tctype.h>
#include <epm/epm.h>

#include <string>
#include <vector>

#include "exports.h"
#include "oci_session.h"

namespace {

// A failed save returns at once: the object stays locked.
int forgets_the_lock(EPM_action_message_t message) {
    if (AOM_lock(message.task) != ITK_ok) return 1;
    if (AOM_set_value_string(message.task, "p", "written") != ITK_ok || AOM_save(message.task) != ITK_ok) return 1;
    return AOM_refresh(message.task, false);
}

// A failed second read returns without freeing the first.
int leaks_a_text(EPM_action_message_t message) {
    char *first = nullptr, *second = nullptr;
    if (AOM_ask_value_string(message.task, "p", &first) != ITK_ok) return 1;
    if (AOM_ask_value_string(message.task, "q", &second) != ITK_ok) return 1;
    MEM_free(first);
    MEM_free(second);
    return ITK_ok;
}

// Commits a row, then fails the step when a later read fails.
int commits_then_fails(EPM_action_message_t message) {
    if (oci_connect("erp", "erp-secret", "ERPDB") != 0) return 919001;
    oci_execute("INSERT INTO ERP_BOM_TABLE (P_NUMBER, STATUS) VALUES (:1, '0')", {"P1"});
    oci_execute("COMMIT", {});
    char *value = nullptr;
    int status = AOM_ask_value_string(message.task, "p", &value);
    oci_quit();
    if (status != ITK_ok) return 919011;
    MEM_free(value);
    return ITK_ok;
}

// A type that is not found ends the handler with its window still open.
int leaves_a_window(EPM_action_message_t) {
    tag_t window = NULLTAG, type = NULLTAG;
    if (BOM_create_window(&window) != ITK_ok) return 1;
    if (TCTYPE_find_type("Form", "", &type) != ITK_ok) return 1;
    return BOM_close_window(window);
}

// A read that fails is passed on as the step's status, but only after a
// placeholder for the value went out and was committed.
int sends_a_placeholder(EPM_action_message_t message) {
    if (oci_connect("erp", "erp-secret", "ERPDB") != 0) return 919001;
    char *value = nullptr;
    int status = AOM_ask_value_string(message.task, "q", &value);
    oci_execute("INSERT INTO ERP_BOM_TABLE (P_NUMBER, STATUS) VALUES (:1, '0')", {value ? value : "?"});
    oci_execute("COMMIT", {});
    oci_quit();
    if (value) MEM_free(value);
    return status;
}

// Reads the text that a failed call left as NULL.
int crashes(EPM_action_message_t message) {
    char *value = nullptr;
    AOM_ask_value_string(message.task, "q", &value);
    char first = *static_cast<volatile char *>(value);
    MEM_free(value);
    return first == 'o' ? ITK_ok : 1;
}

int register_handlers(int *decision, va_list) {
    *decision = ALL_CUSTOMIZATIONS;
    EPM_register_action_handler("probe-forgets-the-lock", "", forgets_the_lock);
    EPM_register_action_handler("probe-leaks-a-text", "", leaks_a_text);
    EPM_register_action_handler("probe-commits-then-fails", "", commits_then_fails);
    EPM_register_action_handler("probe-leaves-a-window", "", leaves_a_window);
    EPM_register_action_handler("probe-sends-a-placeholder", "", sends_a_placeholder);
    EPM_register_action_handler("probe-crashes", "", crashes);
    return ITK_ok;
}

}  // namespace

DELIVERABLE_EXPORT int sweep_probe_register_callbacks() {
    return CUSTOM_register_exit("sweep_probe", "USER_gs_shell_init_module", register_handlers);
}
