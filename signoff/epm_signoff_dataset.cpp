/*
 * The sign-off dataset handler. Its body comes with the file stamping.
 */
#include <tc/tc.h>

#include "signoff_handlers.h"

int signoff_dataset_handler(EPM_action_message_t message) { return ITK_ok; }
