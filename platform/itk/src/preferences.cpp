// Preferences by scope, and the session's search scope. A lookup under a
// single scope answers from that scope only; under "all" it answers from the
// most specific scope that defines the preference: user, role, group, site.
#include <tc/preferences.h>

#include "server.hpp"

namespace tcs {

// Keeps preferences as entries of name, scope and texts, and answers the PREF calls from them.
// define_preference holds the list to one entry per name and scope by replacing an existing one.
// PREF_set_search_scope changes a scope shared through the server, and both value calls pass it to
// lookup, so the same question can get another answer afterwards. An answer is one entry's list;
// scopes are not merged.
void define_preference(const std::string &name, Scope scope, const std::vector<std::string> &values) {
    for (auto &p : server().preferences)
        if (p.name == name && p.scope == scope) {
            p.values = values;
            return;
        }
    server().preferences.push_back({name, scope, values});
}

std::vector<PreferenceEntry> preferences() {
    return server().preferences;
}
int search_scope() {
    return server().search_scope;
}

}  // namespace tcs

using namespace tcs;

namespace {

// The pointer leads into the server's own list, so use it before define_preference can add to that
// list.
const PreferenceEntry *lookup(const std::string &name, int scope) {
    static const Scope most_specific_first[] = {Scope::user, Scope::role, Scope::group, Scope::site};
    for (Scope candidate : most_specific_first) {
        // With the group scope set, the other three candidates are skipped; with TC_preference_all
        // none is.
        if (scope != TC_preference_all && static_cast<int>(candidate) != scope) continue;
        for (auto &p : server().preferences)
            if (p.name == name && p.scope == candidate) return &p;
    }
    return nullptr;
}

}  // namespace

extern "C" {

int PREF_ask_search_scope(TC_preference_search_scope_t *scope) {
    *scope = TC_preference_all;
    TCS_ENTER0("PREF_ask_search_scope");
    *scope = static_cast<TC_preference_search_scope_t>(server().search_scope);
    return ITK_ok;
}

int PREF_set_search_scope(TC_preference_search_scope_t scope) {
    TCS_ENTER("PREF_set_search_scope", static_cast<int>(scope));
    // The range test relies on TC_preference_all being the lowest scope and TC_preference_site the
    // highest.
    if (scope < TC_preference_all || scope > TC_preference_site) return fail(err::bad_call);
    server().search_scope = scope;
    return ITK_ok;
}

int PREF_ask_char_values(const char *preference, int *count, char ***values) {
    *count = 0;
    *values = nullptr;
    TCS_ENTER("PREF_ask_char_values", preference);
    const PreferenceEntry *p = preference ? lookup(preference, server().search_scope) : nullptr;
    if (!p) return fail(err::preference_not_found, preference ? preference : "");
    *count = static_cast<int>(p->values.size());
    *values = copy_texts(p->values);
    return ITK_ok;
}

int PREF_ask_char_value(const char *preference, int index, char **value) {
    *value = nullptr;
    TCS_ENTER("PREF_ask_char_value", preference, index);
    const PreferenceEntry *p = preference ? lookup(preference, server().search_scope) : nullptr;
    if (!p) return fail(err::preference_not_found, preference ? preference : "");
    // The index counts from 0, so a preference with two values accepts 0 and 1. An entry without
    // values refuses every index.
    if (index < 0 || static_cast<std::size_t>(index) >= p->values.size()) return fail(err::bad_call);
    *value = copy_text(p->values[index]);
    return ITK_ok;
}

}  // extern "C"
