/*
 * The site preference reader. The lookup runs at the site scope whatever
 * scope the caller is in, and the caller's scope is put back on every path.
 */
#include "erp_utils.h"

#include <tc/preferences.h>
#include <tc/tc.h>

#include "tc_log.h"

static const char UNIT[] = "erp_utils";

int read_site_preference(const char *preference, std::vector<std::string> &values) {
    TC_preference_search_scope_t old_scope = TC_preference_all;
    int ifail = PREF_ask_search_scope(&old_scope);
    REPORT_ITK_FAILURE(ifail, " ifail = PREF_ask_search_scope( &old_scope)\n");
    /* Without the caller's scope there is nothing to put back afterwards, so
     * the scope is not changed either: the lookup runs in the scope in force. */
    bool scope_known = ifail == ITK_ok;

    if (scope_known) {
        TC_preference_search_scope_t scope = TC_preference_site;
        ifail = PREF_set_search_scope(scope);
        REPORT_ITK_FAILURE(ifail, " ifail = PREF_set_search_scope( scope )\n");
    }

    int num = 0;
    char **stored = nullptr;
    ifail = PREF_ask_char_values(preference, &num, &stored);
    REPORT_ITK_FAILURE(ifail, " ifail = PREF_ask_char_values( preference, &num, &values )\n");
    if (ifail != ITK_ok) num = 0;
    log_file_msg("num=%d", num);
    for (int i = 0; i < num; ++i) values.emplace_back(stored[i]);
    if (stored) MEM_free(stored);

    if (!scope_known) return ITK_ok;
    ifail = PREF_set_search_scope(old_scope);
    REPORT_ITK_FAILURE(ifail, " ifail = PREF_set_search_scope( old_scope )\n");
    return ifail;
}
