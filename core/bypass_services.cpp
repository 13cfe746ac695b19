/*
 * Switching the application bypass turns off access checking for the whole
 * session of the caller, so switching it on is kept to administrators: the
 * members of "dba" and of the groups the site lists in a preference.
 * Switching it off is always allowed. Neither service reads its argument.
 */
#include "bypass_services.h"

#include <cstdio>
#include <string>
#include <vector>

#include <pom/pom/pom.h>
#include <sa/sa.h>
#include <tc/emh.h>

#include "erp_utils.h"
#include "tc_log.h"

static const char UNIT[] = "bypass_services";

static std::vector<std::string> allowed_groups() {
    std::vector<std::string> groups{"dba"};
    read_site_preference(BYPASS_GROUPS_PREFERENCE, groups);
    return groups;
}

static bool in_allowed_group(tag_t user) {
    int count = 0;
    tag_t *members = nullptr;
    int ifail = SA_find_groupmembers_by_user(user, &count, &members);
    REPORT_ITK_FAILURE(ifail, " ifail = SA_find_groupmembers_by_user(user, &count, &members)\n");
    std::vector<std::string> allowed = allowed_groups();
    bool allowed_member = false;
    for (int i = 0; i < count && !allowed_member; ++i) {
        tag_t group = NULLTAG;
        ifail = SA_ask_groupmember_group(members[i], &group);
        REPORT_ITK_FAILURE(ifail, " ifail = SA_ask_groupmember_group(members[i], &group)\n");
        char name[SA_name_size_c + 1] = "";
        if (ifail == ITK_ok) {
            ifail = SA_ask_group_name(group, name);
            REPORT_ITK_FAILURE(ifail, " ifail = SA_ask_group_name(group, name)\n");
        }
        for (const std::string &candidate : allowed)
            if (ifail == ITK_ok && candidate == name) allowed_member = true;
    }
    if (members) MEM_free(members);
    return allowed_member;
}

int set_bypass_service(void *return_value) {
    char *user_id = nullptr;
    tag_t user = NULLTAG;
    int ifail = POM_get_user(&user_id, &user);
    REPORT_ITK_FAILURE(ifail, " ifail = POM_get_user(&user_id, &user)\n");
    const char *who = user_id ? user_id : "";
    int status = ITK_ok;
    if (ifail == ITK_ok && in_allowed_group(user)) {
        POM_AM__set_application_bypass(true);
    } else {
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
