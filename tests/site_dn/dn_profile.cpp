// The profile the third deployment's units run under in these tests: the
// error-text line of a report through TC_printf, as in dn_itk.
#include "site.h"

const site_profile site = {
    "dn_itk", "*           dn_itk_register_callbacks  is starting                  *\n",
    nullptr,  0,
    nullptr,  0,
    nullptr,  0,
    true,
};
