// The run of the PDF image stamping handler, which each deployment's
// handler (pdf_handlers.cpp) starts with its profile.
#ifndef PDFSTAMP_PDF_STAMPING_H
#define PDFSTAMP_PDF_STAMPING_H

#include <epm/epm.h>

// What the deployments' stamping differs in besides the handler's name.
struct pdf_stamping_profile {
    // Only target revisions of exactly this type are stamped; NULL: every one.
    const char *revision_type;
};

// Stamps the site's stamp image into the PDF files of the target revisions
// that the profile takes. Returns the status of the last class-name query,
// or of the attachments query when there is no target.
int run_pdf_stamping(EPM_action_message_t msg, const pdf_stamping_profile &profile);

#endif
