// libwv: the second deployment. Its names, what it registers, and its
// three exported functions; the frame in core does the registering.
#include <cstdarg>

#include <tccore/custom.h>

#include "bypass_services.h"
#include "erp_handlers.h"
#include "exports.h"
#include "pdf_handlers.h"
#include "entry.h"
#include "registration.h"
#include "signoff_handlers.h"
#include "site.h"

// Ties the names the platform knows to this deliverable's functions. libwv_register_callbacks
// starts register_custom_exits, which works from `site`; of the two exits named there, one
// registers the user services and the other the workflow action handlers. The exits are declared
// first because the `exits` table takes their addresses.
DELIVERABLE_EXPORT int USERSERVICE_custom_register_methods(int *decision, va_list args);
DELIVERABLE_EXPORT int USERSERVICE_custom_register_handlers(int *decision, va_list args);
DELIVERABLE_EXPORT int libwv_register_callbacks(void);

static const exit_entry exits[] = {
    {"USERSERVICE_register_methods", USERSERVICE_custom_register_methods,
     " ifail = CUSTOM_register_exit( \"libwv\", \"USERSERVICE_register_methods\", "
     "(CUSTOM_EXIT_ftn_t)USERSERVICE_custom_register_methods)\n",
     "\n libwv\tregistering USERSERVICE_custom_register_methods completed!\n"},
    {"USER_gs_shell_init_module", USERSERVICE_custom_register_handlers,
     " ifail = CUSTOM_register_exit(\"libwv\",\"USER_gs_shell_init_module\", "
     "(CUSTOM_EXIT_ftn_t)USERSERVICE_custom_register_handlers)\n",
     "\n libwv\tregistering USERSERVICE_custom_register_handlers completed!\n"},
};

// The first field is the name a workflow action is registered under, so changing one cuts off the
// process templates that use it.
static const handler_entry handlers[] = {
    {"wv-signoff-form", wv_signoff_form_handler},     {"wv-signoff-dataset", signoff_dataset_handler},
    {"wv-erp-send-items", wv_send_items_handler},     {"wv-erp-send-boms", wv_send_boms_handler},
    {"wv_insert_img_pdf", wv_insert_img_pdf_handler},
};

// Initialised by position, so the order must follow site_profile. The final false sends the error
// text of failure reports to stdout with the other lines.
const site_profile site = {
    "libwv",
    "*           libwv_register_callbacks  is starting                  *\n",
    exits,
    sizeof exits / sizeof exits[0],
    handlers,
    sizeof handlers / sizeof handlers[0],
    ZEPHRA_BYPASS_SERVICES,
    ZEPHRA_BYPASS_SERVICE_COUNT,
    false,
};

int USERSERVICE_custom_register_methods(int *decision, va_list args) {
    return register_user_services();
}

// The answer is the status of the last handler in the table, wv_insert_img_pdf; earlier failures
// are only printed.
int USERSERVICE_custom_register_handlers(int *decision, va_list args) {
    *decision = ALL_CUSTOMIZATIONS;
    return register_action_handlers();
}

int libwv_register_callbacks(void) {
    return register_custom_exits();
}
