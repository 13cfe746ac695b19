/*
 * The PDF image stamping handler.
 */
#ifndef PDFSTAMP_PDF_HANDLERS_H
#define PDFSTAMP_PDF_HANDLERS_H

#include <epm/epm.h>

int insert_img_pdf_handler(EPM_action_message_t message);

#endif
