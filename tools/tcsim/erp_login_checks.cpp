/*
 * Follows an ERP login from the handler to the account it would use: from the preferences recorded
 * for the handler it keeps those with the login suffix, then looks up the preference at the site
 * scope, the staging database its third value names, and the account its first value names there.
 * The walk stops at the first broken link, so one preference gives at most one finding. A missing
 * preference is reported at the step, and a wrong one at its own values. Names are looked up in
 * GBK and turned into UTF-8 for the messages.
 */
#include "erp_login_checks.hpp"

#include <cctype>

#include "charset.hpp"
#include "nearest_name.hpp"
#include "scenario.hpp"

namespace tcsim {

namespace {

// The login preferences of the ERP transfers end so (secrets.cpp masks
// their passwords by the same name).
const char LOGIN_SUFFIX[] = "_ERP_DB_Login_Info";

// The name must be longer than the suffix: the bare suffix does not count, and the size test also
// keeps the subtraction from wrapping below zero.
bool is_login_preference(const std::string &name) {
    const std::string suffix = LOGIN_SUFFIX;
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Connect identifiers and Oracle user names compare without letter case.
std::string upper(std::string text) {
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The handlers read at the site scope, whatever the session's scope.
const PreferenceSpec *site_preference(const Site &site, const std::string &name) {
    // The loop runs to its end, so of several definitions with this name at the site scope the
    // last one counts.
    const PreferenceSpec *found = nullptr;
    for (const PreferenceSpec &p : site.preferences)
        if (p.name == name && p.scope == tcs::Scope::site) found = &p;
    return found;
}

std::vector<std::string> preference_names(const Site &site) {
    std::vector<std::string> names;
    for (const PreferenceSpec &p : site.preferences) names.push_back(gbk_to_utf8(p.name));
    return names;
}

// Gives the first database whose name matches without letter case, so "erpdb" finds "ERPDB"; null
// when there is none. The pointer goes into `site` and lives no longer than it.
const StagingDatabaseSpec *database_named(const Site &site, const std::string &identifier) {
    for (const StagingDatabaseSpec &db : site.staging_databases)
        if (upper(db.name) == upper(identifier)) return &db;
    return nullptr;
}

// Needs a login whose values were already counted, as check_login_preference does: it reads the
// first two by index.
void check_account(const StagingDatabaseSpec &db, const PreferenceSpec &login, std::vector<Finding> &findings) {
    // A database copied from a file keeps accounts the scenario does not list.
    if (!db.file.empty()) return;
    std::string user = gbk_to_utf8(login.values[0]), password = gbk_to_utf8(login.values[1]);
    std::vector<std::string> users;
    // User names match without letter case but passwords must be equal to the byte: "erp" finds
    // the account "ERP", while "Pass" is not "pass".
    for (const auto &[account, account_password] : db.accounts) {
        if (upper(account) == upper(user)) {
            if (account_password != password)
                findings.push_back({login.values_at, true,
                                    gbk_to_utf8(login.name) + " gives the account \"" + user +
                                        "\" of the staging database " + db.name +
                                        " another password than its account has: the logon is "
                                        "refused (919002). Give both the same password"});
            // The account was found, so the search ends here with or without a finding. The names
            // gathered in `users` serve only the message below, for a user that matches none.
            return;
        }
        users.push_back(account);
    }
    findings.push_back({login.values_at, true,
                        gbk_to_utf8(login.name) + " logs on as \"" + user +
                            "\", which is no account of the staging database " + db.name + " (its accounts: " +
                            names_of(users) + "): the logon is refused (919002)" + did_you_mean(user, users)});
}

void check_login_preference(const Site &site, const std::string &handler, const std::string &name, Position at,
                            std::vector<Finding> &findings) {
    const PreferenceSpec *login = site_preference(site, name);
    if (!login) {
        findings.push_back(
            {at, true,
             gbk_to_utf8(handler) + " reads the site preference " + gbk_to_utf8(name) +
                 ", which the site does not define at the site scope: it stores 919001 and sends nothing. Add it "
                 "with three values: user, password, connect identifier" +
                 did_you_mean(gbk_to_utf8(name), preference_names(site))});
        return;
    }
    // The count is tested before values[2] is read here and before check_account reads the first
    // two.
    if (login->values.size() != 3) {
        findings.push_back({login->values_at, true,
                            gbk_to_utf8(name) + " holds " + std::to_string(login->values.size()) + " value(s), and " +
                                gbk_to_utf8(handler) +
                                " takes exactly three (user, password, connect identifier): it "
                                "stores 919001 and sends nothing"});
        return;
    }
    std::string identifier = gbk_to_utf8(login->values[2]);
    const StagingDatabaseSpec *db = database_named(site, identifier);
    if (!db) {
        std::vector<std::string> databases;
        for (const StagingDatabaseSpec &d : site.staging_databases) databases.push_back(d.name);
        findings.push_back({login->values_at, true,
                            gbk_to_utf8(name) + " connects to \"" + identifier +
                                "\", which names no entry of staging_databases (there are: " + names_of(databases) +
                                "): the logon is refused (919002)" + did_you_mean(identifier, databases)});
        return;
    }
    check_account(*db, *login, findings);
}

}  // namespace

void check_erp_login(const CheckContext &context, const std::string &handler, Position at,
                     std::vector<Finding> &findings) {
    // A handler with no recorded preferences gives no finding.
    auto asked = context.handler_preferences.find(handler);
    if (asked == context.handler_preferences.end()) return;
    for (const std::string &preference : asked->second)
        if (is_login_preference(preference))
            check_login_preference(context.scenario.site, handler, preference, at, findings);
}

}  // namespace tcsim
