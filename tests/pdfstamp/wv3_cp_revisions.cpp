// The PDF stamping profile of the second test program: libwv's, which
// stamps only target revisions of type WV3_CPRevision.
#include "pdf_handlers.h"

const pdf_stamping_profile pdf_stamping = {"WV3_CPRevision"};
