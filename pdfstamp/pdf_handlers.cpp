// The PDF stamping handlers of the two first deployments: each is one run
// (pdf_handler.cpp) with the profile that sets it apart.
#include <epm/epm.h>

#include "pdf_handlers.h"
#include "pdf_stamping.h"

// bqxe_itk stamps every target revision.
static const pdf_stamping_profile BQXE_STAMPING = {nullptr};

// libwv stamps only target revisions of type WV3_CPRevision.
static const pdf_stamping_profile LIBWV_STAMPING = {"WV3_CPRevision"};

int bq_insert_img_pdf_handler(EPM_action_message_t message) {
    return run_pdf_stamping(message, BQXE_STAMPING);
}
int wv_insert_img_pdf_handler(EPM_action_message_t message) {
    return run_pdf_stamping(message, LIBWV_STAMPING);
}
