/*
 * The PDF image stamping handler, and what the deployments' stamping differs
 * in besides the handler's name in their tables.
 */
#ifndef PDFSTAMP_PDF_HANDLERS_H
#define PDFSTAMP_PDF_HANDLERS_H

#include <epm/epm.h>

struct pdf_stamping_profile {
    /* Only target revisions of exactly this type are stamped; NULL: every one. */
    const char *revision_type;
};

/* Defined by each deliverable that registers the handler, beside its table. */
extern const pdf_stamping_profile pdf_stamping;

/* Stamps the site's stamp image into the PDF files of the target revisions. */
int insert_img_pdf_handler(EPM_action_message_t message);

#endif
