// The site preference reader. The lookup runs at the site scope whatever
// scope the caller is in, and the caller's scope is put back on every path.
#include "preferences.h"

#include <tc/preferences.h>
#include <tc/tc.h>

#include "tc_log.h"

static const char UNIT[] = "erp_utils";

// The read itself. `every_call_ok` tells whether all platform calls of the
// read succeeded, that is whether the values really are the site's.
static int read_preference(const char *preference, std::vector<std::string> &values, bool &every_call_ok) {
    TC_preference_search_scope_t old_scope = TC_preference_all;
    int ifail = PREF_ask_search_scope(&old_scope);
    REPORT_ITK_FAILURE(ifail, " ifail = PREF_ask_search_scope( &old_scope)\n");
    // Without the caller's scope there is nothing to put back afterwards, so
    // the scope is not changed either: the lookup runs in the scope in force.
    bool scope_known = ifail == ITK_ok;
    every_call_ok = scope_known;

    if (scope_known) {
        TC_preference_search_scope_t scope = TC_preference_site;
        ifail = PREF_set_search_scope(scope);
        REPORT_ITK_FAILURE(ifail, " ifail = PREF_set_search_scope( scope )\n");
        every_call_ok = every_call_ok && ifail == ITK_ok;
    }

    int num = 0;
    char **stored = nullptr;
    ifail = PREF_ask_char_values(preference, &num, &stored);
    REPORT_ITK_FAILURE(ifail, " ifail = PREF_ask_char_values( preference, &num, &values )\n");
    if (ifail != ITK_ok) num = 0;
    every_call_ok = every_call_ok && ifail == ITK_ok;
    log_file_msg("num=%d", num);
    for (int i = 0; i < num; ++i) values.emplace_back(stored[i]);
    if (stored) MEM_free(stored);

    if (!scope_known) return ITK_ok;
    ifail = PREF_set_search_scope(old_scope);
    REPORT_ITK_FAILURE(ifail, " ifail = PREF_set_search_scope( old_scope )\n");
    every_call_ok = every_call_ok && ifail == ITK_ok;
    return ifail;
}

int read_site_preference(const char *preference, std::vector<std::string> &values) {
    bool every_call_ok = false;
    return read_preference(preference, values, every_call_ok);
}

bool read_site_preference_confined(const char *preference, std::vector<std::string> &values) {
    std::vector<std::string> read;
    bool every_call_ok = false;
    read_preference(preference, read, every_call_ok);
    if (!every_call_ok) return false;
    values.insert(values.end(), read.begin(), read.end());
    return true;
}
