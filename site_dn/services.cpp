// The bodies that only mark their call, and the one service with an effect
// outside the server: "PQ_GetProjMsg" starts the project dashboard on the
// server's host with the dashboard login of the site, and does not wait.
//
// The login is the site's (a preference of two values), never the code's,
// and the password reaches the dashboard only as its argument: the console
// line shows it masked.
#include <cstdio>
#include <string>
#include <vector>

#include <ict/ict_userservice.h>
#include <proc/process.h>
#include <tc/tc.h>

#include "dn_extensions.h"
#include "environment.h"
#include "preferences.h"
#include "platform_paths.h"

static const char DASHBOARD_PROGRAM[] = "PQ_ProjectDashboard.exe";
static const char RULE_LINE[] = "========================================================\n";

// The user and password, or false with a line saying why nothing starts.
static bool dashboard_login(std::string &user, std::string &password) {
    std::vector<std::string> login;
    read_site_preference(DASHBOARD_LOGIN_PREFERENCE, login);
    if (login.size() != 2) {
        std::printf(
            "PQ_GetProjMsg: the site preference %s must hold two values, the dashboard user and its "
            "password; the project dashboard is not started\n",
            DASHBOARD_LOGIN_PREFERENCE);
        return false;
    }
    user = login[0];
    password = login[1];
    return true;
}

int get_proj_msg_service(void *return_value) {
    // Set empty counts as not set: a dashboard looked for at the root of the
    // file system would be anybody's program.
    std::string tc_root = environment_value("tc_root");
    if (tc_root.empty()) {
        std::printf("PQ_GetProjMsg: tc_root is not set; the project dashboard is not started\n");
        return ITK_ok;
    }
    std::string user, password;
    if (!dashboard_login(user, password)) return ITK_ok;

    std::string program = tc_root + PATH_SEPARATOR + "bin" + PATH_SEPARATOR + DASHBOARD_PROGRAM;
    std::string user_argument = "-u=" + user;
    std::string password_argument = "-p=" + password;
    std::string shown = "\"" + program + "\" \"" + user_argument + "\" \"-p=" + DASHBOARD_PASSWORD_MASK + "\"";
    std::printf("\n%s\n", shown.c_str());
    std::fflush(stdout);

    // Started directly, each argument whole; whether it started is the
    // dashboard's business, not the client's.
    const char *const argv[] = {program.c_str(), user_argument.c_str(), password_argument.c_str(), nullptr};
    proc_start_detached(argv);
    return ITK_ok;
}

int send_item_service(void *return_value) {
    tag_t item = NULLTAG;
    USERARG_get_tag_argument(&item);
    return ITK_ok;
}

int PQ3_regist_runtime_prop(METHOD_message_t *message, va_list args) {
    std::printf("%s进入Runtime属性\n%s", RULE_LINE, RULE_LINE);
    return ITK_ok;
}

int PQ3_mod_date(METHOD_message_t *message, va_list args) {
    std::printf("%s进入PQ3_mod_date保存后操作\n%s", RULE_LINE, RULE_LINE);
    std::printf("%s结束PQ3_mod_date保存后操作\n%s", RULE_LINE, RULE_LINE);
    return ITK_ok;
}
