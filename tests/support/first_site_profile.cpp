// The deliverable profile unit tests of extension code run under: the first
// deployment's lines, reports on standard output.
#include "site.h"

const site_profile site = {
    "testlib", "*           testlib_register_callbacks  is starting                  *\n",
    nullptr, 0, nullptr, 0, nullptr, 0,
    false,
    "\n--------\ntimeinfo : %s\n---------\n",
    "\n--------------\n timeinfo2=%s\n------------\n",
};
