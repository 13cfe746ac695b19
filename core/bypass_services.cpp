// Switching the application bypass turns off access checking for the whole
// session of the caller, so switching it on is kept to administrators: the
// members of "dba" and of the groups the site lists in a preference.
// Switching it off is always allowed. Neither service reads its argument.
#include "bypass_services.h"

#include <cstdio>
#include <string>
#include <vector>

#include <pom/pom/pom.h>
#include <sa/sa.h>
#include <tc/emh.h>

#include "preferences.h"
#include "tc_log.h"

static const char UNIT[] = "bypass_services";

// The names of the groups the user belongs to.
static std::vector<std::string> groups_of(tag_t user) {
    std::vector<std::string> names;
    int count = 0;
    tag_t *members = nullptr;
    int ifail = SA_find_groupmembers_by_user(user, &count, &members);
    REPORT_ITK_FAILURE(ifail, " ifail = SA_find_groupmembers_by_user(user, &count, &members)\n");
    for (int i = 0; i < count; ++i) {
        tag_t group = NULLTAG;
        ifail = SA_ask_groupmember_group(members[i], &group);
        REPORT_ITK_FAILURE(ifail, " ifail = SA_ask_groupmember_group(members[i], &group)\n");
        char name[SA_name_size_c + 1] = "";
        if (ifail == ITK_ok) {
            ifail = SA_ask_group_name(group, name);
            REPORT_ITK_FAILURE(ifail, " ifail = SA_ask_group_name(group, name)\n");
        }
        if (ifail == ITK_ok) names.emplace_back(name);
    }
    if (members) MEM_free(members);
    return names;
}

static bool contains(const std::vector<std::string> &names, const std::string &name) {
    for (const std::string &n : names)
        if (n == name) return true;
    return false;
}

// "dba" always; the site's list is read only for everyone else. A list that
// cannot be confined to the site scope allows nobody.
static bool may_set_bypass(tag_t user) {
    std::vector<std::string> groups = groups_of(user);
    if (contains(groups, "dba")) return true;
    std::vector<std::string> allowed;
    if (!read_site_preference_confined(BYPASS_GROUPS_PREFERENCE, allowed)) return false;
    for (const std::string &group : groups)
        if (contains(allowed, group)) return true;
    return false;
}

int set_bypass_service(void *return_value) {
    char *user_id = nullptr;
    tag_t user = NULLTAG;
    int ifail = POM_get_user(&user_id, &user);
    REPORT_ITK_FAILURE(ifail, " ifail = POM_get_user(&user_id, &user)\n");
    const char *who = user_id ? user_id : "";
    int status = ITK_ok;
    if (ifail == ITK_ok && may_set_bypass(user)) {
        POM_AM__set_application_bypass(true);
    } else {
        // The refusal is what the client is told, not how it was found.
        EMH_clear_errors();
        std::printf("application bypass refused for user %s: not a member of dba or of a group in %s\n", who,
                    BYPASS_GROUPS_PREFERENCE);
        EMH_store_error_s1(EMH_severity_error, BYPASS_REFUSED_ERROR, who);
        status = BYPASS_REFUSED_ERROR;
    }
    if (user_id) MEM_free(user_id);
    return status;
}

int close_bypass_service(void *return_value) {
    POM_AM__set_application_bypass(false);
    return ITK_ok;
}

const service_entry ZEPHRA_BYPASS_SERVICES[] = {
    {"ZEPHRA_set_bypass", set_bypass_service, USERARG_STRING_TYPE,
     " status = USERSERVICE_register_method(\"ZEPHRA_set_bypass\", functionPtr, numberOfArguments, "
     "argumentList, returnValueType )\n"},
    {"ZEPHRA_close_bypass", close_bypass_service, USERARG_STRING_TYPE,
     " status = USERSERVICE_register_method(\"ZEPHRA_close_bypass\", functionPtr, numberOfArguments, "
     "argumentList, returnValueType )\n"},
};
const int ZEPHRA_BYPASS_SERVICE_COUNT = sizeof ZEPHRA_BYPASS_SERVICES / sizeof ZEPHRA_BYPASS_SERVICES[0];
