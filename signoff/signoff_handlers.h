// The workflow sign-off handlers.
#ifndef SIGNOFF_SIGNOFF_HANDLERS_H
#define SIGNOFF_SIGNOFF_HANDLERS_H

#include <epm/epm.h>

// Write signers and sign-off dates into the targets' master forms: bqxe_itk's
// and libwv's, which differ in the lines of their history.
int bq_signoff_form_handler(EPM_action_message_t message);
int wv_signoff_form_handler(EPM_action_message_t message);

// Stamps master-form values into the targets' drawing, Word and Excel files.
int signoff_dataset_handler(EPM_action_message_t message);

#endif
