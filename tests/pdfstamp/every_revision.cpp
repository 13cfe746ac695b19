// The PDF stamping profile the first test program runs under: bqxe_itk's,
// which stamps every target revision.
#include "pdf_handlers.h"

const pdf_stamping_profile pdf_stamping = {nullptr};
