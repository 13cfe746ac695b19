// The run of the sign-off form handler, which each deployment's handler
// (signoff_handlers.cpp) starts with the lines its history logs.
#ifndef SIGNOFF_SIGNOFF_FORM_H
#define SIGNOFF_SIGNOFF_FORM_H

#include <epm/epm.h>

#include "sign_history.h"

// The two first deployments' lines.
extern const sign_history_lines BQXE_HISTORY_LINES;
extern const sign_history_lines LIBWV_HISTORY_LINES;

// Writes signers and sign-off dates into the targets' master forms; ITK_ok
// in every case.
int run_signoff_form(EPM_action_message_t msg, const sign_history_lines &lines);

#endif
