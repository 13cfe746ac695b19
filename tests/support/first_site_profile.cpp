// The deliverable profile unit tests of extension code run under: the first
// deployment's reports, wholly on standard output.
#include "site.h"

const site_profile site = {
    "testlib", "*           testlib_register_callbacks  is starting                  *\n",
    nullptr,   0,
    nullptr,   0,
    nullptr,   0,
    false,
};
