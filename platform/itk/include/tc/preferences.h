// tc/preferences.h: site, group, role and user preferences.
#ifndef TC_PREFERENCES_H
#define TC_PREFERENCES_H

#include <tc/tc.h>

// Declares the preference reads and the search scope they depend on. The scope is set apart from
// the reads, so a caller that changes it first keeps the value from PREF_ask_search_scope and sets
// it back afterwards.
typedef enum TC_preference_search_scope_e {
    TC_preference_all = 0,
    TC_preference_user = 1,
    TC_preference_role = 2,
    TC_preference_group = 3,
    TC_preference_site = 4
} TC_preference_search_scope_t;

TC_C_BEGIN

TC_API int PREF_ask_search_scope(TC_preference_search_scope_t *scope);
TC_API int PREF_set_search_scope(TC_preference_search_scope_t scope);
TC_API int PREF_ask_char_values(const char *preference, int *count, char ***values);
TC_API int PREF_ask_char_value(const char *preference, int index, char **value);

TC_C_END

#endif
