/*
 * The sign-off form handler. Its body comes with the sign-off history.
 */
#include <tc/tc.h>

#include "signoff_handlers.h"

int signoff_form_handler(EPM_action_message_t message) { return ITK_ok; }
