// The deliverable profile of the second sign-off test program (tests/signoff): libwv's lines.
#include "site.h"

const site_profile site = {
    "libwv", "*           libwv_register_callbacks  is starting                  *\n",
    nullptr, 0, nullptr, 0, nullptr, 0,
    false,
    "timeinfo : %s",
    "timeinfo2=%s",
};
