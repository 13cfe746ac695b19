// The PDF image stamping handlers.
#ifndef PDFSTAMP_PDF_HANDLERS_H
#define PDFSTAMP_PDF_HANDLERS_H

#include <epm/epm.h>

// Stamp the site's stamp image into the PDF files of the target revisions:
// bqxe_itk's into every one, libwv's into those of its own type.
int bq_insert_img_pdf_handler(EPM_action_message_t message);
int wv_insert_img_pdf_handler(EPM_action_message_t message);

#endif
