/*
 * The PDF image stamping handler. Its body comes with the PDF stamping.
 */
#include <tc/tc.h>

#include "pdf_handlers.h"

int insert_img_pdf_handler(EPM_action_message_t message) { return ITK_ok; }
