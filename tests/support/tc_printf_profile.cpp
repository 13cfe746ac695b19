// A profile like the third deployment's, for the tests of tests/core that need it: the error-text line through TC_printf.
#include "site.h"

const site_profile site = {
    "testlib", "*           testlib_register_callbacks  is starting                  *\n",
    nullptr,   0,
    nullptr,   0,
    nullptr,   0,
    true,
};
