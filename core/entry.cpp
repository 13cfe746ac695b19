// The library entry of every deliverable: it only registers the custom
// exits; the server calls them later, and they register everything else.
#include <cstdio>

#include <tc/tc.h>
#include <tccore/custom.h>

#include "entry.h"
#include "site.h"
#include "tc_log.h"

static const char UNIT[] = "libwv_custom_main";

static const char STAR_LINE[] = "*******************************************************************************\n";

int register_custom_exits(void) {
    TC_write_syslog("%s", STAR_LINE);
    TC_write_syslog("%s", site.banner_line);
    TC_write_syslog("%s", STAR_LINE);

    int status = ITK_ok;
    for (int i = 0; i < site.exit_count; ++i) {
        const exit_entry &exit = site.exits[i];
        status = CUSTOM_register_exit(site.library_name, exit.exit_name, exit.function);
        REPORT_ITK_FAILURE(status, exit.call_text);
        // Written whatever the registration returned: the report above is
        // what tells a failure.
        if (exit.completion_line) std::fputs(exit.completion_line, stdout);
    }
    return status;
}
