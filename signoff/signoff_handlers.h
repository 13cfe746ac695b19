/*
 * The workflow sign-off handlers.
 */
#ifndef SIGNOFF_SIGNOFF_HANDLERS_H
#define SIGNOFF_SIGNOFF_HANDLERS_H

#include <epm/epm.h>

/* Writes signers and sign-off dates into the targets' master forms. */
int signoff_form_handler(EPM_action_message_t message);

/* Stamps master-form values into the targets' drawing, Word and Excel files. */
int signoff_dataset_handler(EPM_action_message_t message);

#endif
