// The deliverable profile the core tests run under: the first deployment's.
#include "site.h"

const site_profile site = {
    "testlib", "*           testlib_register_callbacks  is starting                  *\n",
    nullptr, 0, nullptr, 0, nullptr, 0,
    false,
    "\n--------\ntimeinfo : %s\n---------\n",
    "\n--------------\n timeinfo2=%s\n------------\n",
};
