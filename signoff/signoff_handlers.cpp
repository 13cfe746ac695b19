// The sign-off form handlers of the two first deployments: each is one run
// (signoff_form.cpp) with the lines that set it apart.
#include <epm/epm.h>

#include "signoff_form.h"
#include "signoff_handlers.h"

// bqxe_itk frames each formatted date.
const sign_history_lines BQXE_HISTORY_LINES = {
    "\n--------\ntimeinfo : %s\n---------\n",
    "\n--------------\n timeinfo2=%s\n------------\n",
};

// libwv writes them bare, without a line end.
const sign_history_lines LIBWV_HISTORY_LINES = {
    "timeinfo : %s",
    "timeinfo2=%s",
};

int bq_signoff_form_handler(EPM_action_message_t message) {
    return run_signoff_form(message, BQXE_HISTORY_LINES);
}
int wv_signoff_form_handler(EPM_action_message_t message) {
    return run_signoff_form(message, LIBWV_HISTORY_LINES);
}
